#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "watch/records/watch_config.h"
#include "watch/schedule/zoned_time.h"

namespace korvane {

// Longest interval a watch may use, in minutes (one day).
inline constexpr std::uint32_t kMaxIntervalMinutes = 1440;

struct TimeOfDay {
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  bool operator==(const TimeOfDay&) const = default;
};

// "H:MM" or "HH:MM" between optional Unicode blanks, hour at most 23, minute at most 59.
// Refusal: "\"{text}\" is not a time of day. Write it as HH:MM, for example 02:30 or 18:00."
// quoting the text as given.
std::variant<TimeOfDay, std::string> parse_time_of_day(std::string_view text);

// The two-digit form a daily time is stored in: "07:05".
std::string time_of_day_text(const TimeOfDay& time);

// The local reading plus n quarter hours, resolved in the zone (the earlier instant of a
// repeated reading); none when the clocks skip that reading.
std::optional<ZonedInstant> shift_local_time(std::int64_t local_seconds, int quarter_hours, const LocalZone& zone);

// When a schedule runs next after `reference`: none for live; an interval adds its exact
// length (the offset follows the zone at the new instant); a daily time is the first of
// today, tomorrow and the day after (reference's own local date) strictly later than the
// reference; a skipped reading moves on by quarter hours up to one hour. None for an
// interval outside 1..1440, a time that does not read, or a result out of range.
std::optional<ZonedInstant> next_scheduled_run(const WatchSchedule& schedule, const ZonedInstant& reference,
                                               const LocalZone& zone);

}  // namespace korvane
