#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// A date and time with its offset from UTC, as an update manifest's pub_date gives it.
struct ReleaseDate {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint32_t nanosecond = 0;
  int offset_seconds = 0;  // east of UTC
};

// RFC 3339: "YYYY-MM-DDTHH:MM:SS", an optional fraction of up to nine digits, then "Z" or
// "+HH:MM" / "-HH:MM" ("T" and "Z" in either case). Dates and times out of range are refused.
std::optional<ReleaseDate> parse_rfc3339(std::string_view text);

// "2024-03-05 9:05:07.25 +02:00:00": the date, the hour without a leading zero, minutes and
// seconds, the fraction with the fewest digits that show it (at least one), and the offset
// with hours, minutes and seconds.
std::string release_date_text(const ReleaseDate& date);

}  // namespace korvane
