/*
 * Finds the process's time zone and builds a clock that pairs the current system time with it. The
 * zone is captured by value when the clock is made, so later changes to TZ or the system setting
 * don't reach an existing clock.
 */
#include "watch/schedule/watch_clock.h"

#include <date/tz.h>

#include <cstdlib>
#include <exception>
#include <string_view>

#include "platform/log.h"

namespace korvane {
namespace {

const date::time_zone* zone_named(std::string_view name) {
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  // Covers both an empty TZ and a lone ":"; the caller then falls back to the system's zone.
  if (name.empty()) return nullptr;
  try {
    // Throws for a name the database doesn't hold; null lets the caller try its next source.
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

LocalZone local_zone_from_environment() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr) {
    if (const date::time_zone* zone = zone_named(tz)) return LocalZone(zone);
  }
  try {
    if (const date::time_zone* zone = date::current_zone()) return LocalZone(zone);
  } catch (const std::exception&) {
  }
  log::logger("korvane_lib::watch::schedule")
      ->warn("The local time zone could not be determined; watch schedules use UTC");
  return LocalZone::utc();
}

WatchClock system_watch_clock() {
  const LocalZone zone = local_zone_from_environment();
  return [zone] {
    return WatchClockReading{std::chrono::time_point_cast<Nanoseconds>(std::chrono::system_clock::now()), zone};
  };
}

}  // namespace korvane
