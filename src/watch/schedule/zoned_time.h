#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace date {
class time_zone;
}

namespace korvane {

using Nanoseconds = std::chrono::nanoseconds;
using SysNanos = std::chrono::time_point<std::chrono::system_clock, Nanoseconds>;

// A moment together with the UTC offset its local reading uses. Two values are the same
// moment when their instants are equal, whatever their offsets.
struct ZonedInstant {
  SysNanos instant;
  std::chrono::seconds offset{0};

  bool operator==(const ZonedInstant&) const = default;
};

// The local time zone of a schedule: a zone of the system's database, or UTC when none is
// known. Never throws: gaps and repeated hours are resolved from the zone's transitions.
class LocalZone {
 public:
  static LocalZone utc() { return LocalZone(nullptr); }
  explicit LocalZone(const date::time_zone* zone) : zone_(zone) {}

  // The offset in force at an instant.
  std::chrono::seconds offset_at(SysNanos instant) const;
  ZonedInstant at(SysNanos instant) const { return {instant, offset_at(instant)}; }

  // The earliest instant whose local reading is `local_seconds` (seconds since the epoch of
  // local time); none when the clocks skip that reading.
  std::optional<ZonedInstant> earliest_instant_of(std::int64_t local_seconds) const;

  // The zone's name ("UTC" when none).
  std::string name() const;

 private:
  const date::time_zone* zone_;
};

// The moment's local reading in whole seconds since the local epoch (its own offset applied).
std::int64_t local_seconds_of(const ZonedInstant& moment);

// RFC 3339 with whole seconds and a numeric offset, never "Z": 2025-06-01T18:00:00+02:00.
std::string format_rfc3339(const ZonedInstant& moment);

// Unix milliseconds of an instant (sub-millisecond part truncated towards the past).
std::int64_t unix_millis(SysNanos instant);
// The instant of a Unix millisecond value, or none when it cannot be represented.
std::optional<SysNanos> instant_of_unix_millis(std::int64_t millis);

}  // namespace korvane
