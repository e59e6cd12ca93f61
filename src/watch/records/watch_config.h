#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "converter/records/conversion_options.h"
#include "converter/records/on_conflict.h"

namespace korvane {

// When the watched folder is looked at: as files arrive, every so many minutes, or once a
// day at a local time "HH:MM". Members unused by a variant are 0 / empty. The reader takes
// any minutes and any time text; the watch start checks them.
struct WatchSchedule {
  enum class Kind : std::uint8_t { Live, Interval, Daily };

  Kind kind = Kind::Live;
  std::uint32_t minutes = 0;  // interval
  std::string time;           // daily

  static WatchSchedule live() { return {}; }
  static WatchSchedule interval(std::uint32_t minutes) { return {Kind::Interval, minutes, {}}; }
  static WatchSchedule daily(std::string time) { return {Kind::Daily, 0, std::move(time)}; }

  bool operator==(const WatchSchedule&) const = default;
};

// The configuration of the one watched folder (watch.json). Fields in declaration order
// (the JSON keys).
struct WatchConfig {
  std::string watchDir;
  std::string outputDir;
  ConversionOptions options;
  bool recursive = false;
  OnConflict onConflict = OnConflict::Rename;
  bool processExisting = false;
  WatchSchedule schedule;

  bool operator==(const WatchConfig&) const = default;
};

}  // namespace korvane
