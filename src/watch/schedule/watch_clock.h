#pragma once

#include <functional>

#include "watch/schedule/zoned_time.h"

namespace korvane {

// One reading of a watch's local clock: the instant and the zone its local time follows.
struct WatchClockReading {
  SysNanos instant;
  LocalZone zone = LocalZone::utc();

  ZonedInstant local() const { return zone.at(instant); }
};

// The clock a watch worker plans its runs with; tests give a fake one.
using WatchClock = std::function<WatchClockReading()>;

// The process's local zone: TZ when it names a zone of the system's database (a leading
// ":" allowed), else the system's configured zone, else UTC with one warning.
LocalZone local_zone_from_environment();

// The system clock in the zone local_zone_from_environment() gives, looked up once, when
// the clock is made.
WatchClock system_watch_clock();

}  // namespace korvane
