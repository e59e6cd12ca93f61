#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "converter/records/conversion_options.h"
#include "converter/records/on_conflict.h"
#include "watch/records/watch_config.h"
#include "watch/schedule/zoned_time.h"
#include "watch/state/shared_watch_status.h"

namespace korvane {

// The running watch as replies, events and the tray see it. Fields in the order of its JSON
// form.
struct WatchStatus {
  std::string watchDir;
  std::string outputDir;
  bool recursive = false;
  OnConflict onConflict = OnConflict::Rename;
  bool processExisting = false;
  std::uint64_t processedCount = 0;
  std::uint64_t errorCount = 0;
  std::uint64_t skippedCount = 0;
  std::uint64_t pendingCount = 0;
  bool restored = false;
  bool paused = false;
  std::optional<std::string> pausedReason;
  OutputFormat format = OutputFormat::Avif;
  std::uint8_t quality = 80;
  WatchSchedule schedule;
  std::optional<std::string> nextRunAt;  // RFC 3339, numeric offset
  std::optional<std::string> lastError;

  bool operator==(const WatchStatus&) const = default;
};

// The status of a watch from its configuration and shared status, reading each shared value
// once (the counters one by one, the optional values under their own locks).
WatchStatus make_watch_status(const WatchConfig& config, const SharedWatchStatus& shared, bool restored);

// The compact JSON object: the 17 keys in order, absent texts as null.
void write_watch_status_json(const WatchStatus& status, std::string& out);
std::string watch_status_json(const WatchStatus& status);

}  // namespace korvane
