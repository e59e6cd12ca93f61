/*
 * Copies a watch's configuration and live status into a plain record and writes that record as
 * JSON. The record has no tie to the running watch, so writing it needs no lock. The shared values
 * are read one after another, not as one atomic step, so counters may be slightly out of step with
 * each other while the worker runs.
 */
#include "watch/state/watch_status.h"

#include "json/read.h"
#include "json/writer.h"
#include "watch/records/watch_config_json.h"

namespace korvane {

WatchStatus make_watch_status(const WatchConfig& config, const SharedWatchStatus& shared, bool restored) {
  WatchStatus status;
  status.pausedReason = shared.paused_reason();
  status.watchDir = config.watchDir;
  status.outputDir = config.outputDir;
  status.recursive = config.recursive;
  status.processExisting = config.processExisting;
  status.onConflict = config.onConflict;
  status.format = config.options.format;
  status.quality = config.options.quality;
  status.restored = restored;
  status.processedCount = shared.processed.load();
  status.errorCount = shared.errors.load();
  status.skippedCount = shared.skipped.load();
  status.pendingCount = shared.pending.load();
  status.schedule = config.schedule;
  // Turned into text here, with the offset stored in the moment itself; without a planned run the
  // field stays empty.
  if (const std::optional<ZonedInstant> next = shared.next_run()) status.nextRunAt = format_rfc3339(*next);
  status.lastError = shared.last_error();
  // Derived from the reason already copied, not from a second read of the shared status. Otherwise
  // a pause ending in between could give paused = false next to a reason.
  status.paused = status.pausedReason.has_value();
  return status;
}

// Appends to `out` and keeps what is already there, so the object can be placed inside a larger
// text.
void write_watch_status_json(const WatchStatus& status, std::string& out) {
  json::Writer w;
  // Each key call is followed by exactly one value. The order of these calls is the order of the
  // keys in the output, so it has to follow the struct when a field is added.
  w.begin_object();
  w.key("watchDir");
  w.string(status.watchDir);
  w.key("outputDir");
  w.string(status.outputDir);
  w.key("recursive");
  w.boolean(status.recursive);
  w.key("onConflict");
  w.string(json::enum_text(status.onConflict));
  w.key("processExisting");
  w.boolean(status.processExisting);
  w.key("processedCount");
  w.u64(status.processedCount);
  w.key("errorCount");
  w.u64(status.errorCount);
  w.key("skippedCount");
  w.u64(status.skippedCount);
  w.key("pendingCount");
  w.u64(status.pendingCount);
  w.key("restored");
  w.boolean(status.restored);
  w.key("paused");
  w.boolean(status.paused);
  w.key("pausedReason");
  json::write(w, status.pausedReason);
  w.key("format");
  w.string(json::enum_text(status.format));
  // The 8-bit quality is written as a number, like the counters.
  w.key("quality");
  w.u64(status.quality);
  w.key("schedule");
  json::write(w, status.schedule);
  w.key("nextRunAt");
  json::write(w, status.nextRunAt);
  w.key("lastError");
  json::write(w, status.lastError);
  w.end_object();
  out += w.text();
}

std::string watch_status_json(const WatchStatus& status) {
  std::string out;
  write_watch_status_json(status, out);
  return out;
}

}  // namespace korvane
