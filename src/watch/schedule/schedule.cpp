/*
 * Works out when a watch schedule runs next and converts daily times between text and numbers. An
 * interval is added to the reference's instant directly, while a daily time goes through the local
 * calendar: the reference becomes a local day number, the wanted time on that day becomes a local
 * reading, and the zone turns the reading back into an instant. Nothing is kept between calls, so
 * the caller supplies the reference and the zone each time.
 */
#include "watch/schedule/schedule.h"

#include <fmt/format.h>

#include <limits>

#include "text/unicode.h"

namespace korvane {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kQuarterHour = 900;

// True for empty text as well, so callers check the length themselves.
bool all_ascii_digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Checks neither digits nor overflow: callers pass at most two characters that all_ascii_digits
// has accepted.
std::uint32_t digits_value(std::string_view text) {
  std::uint32_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

// Rounds down where plain division rounds towards zero, so a reading before 1970 lands on its own
// day: -1 / 86400 is 0, but the result here is -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::variant<TimeOfDay, std::string> parse_time_of_day(std::string_view text) {
  const std::string refusal =
      fmt::format("\"{}\" is not a time of day. Write it as HH:MM, for example 02:30 or 18:00.", text);
  const std::string_view trimmed = text::trim_white_space(text);
  const std::size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos) return refusal;
  const std::string_view hour = trimmed.substr(0, colon);
  const std::string_view minute = trimmed.substr(colon + 1);
  if (hour.empty() || hour.size() > 2 || !all_ascii_digits(hour)) return refusal;
  if (minute.size() != 2 || !all_ascii_digits(minute)) return refusal;
  const TimeOfDay time{digits_value(hour), digits_value(minute)};
  if (time.hour > 23 || time.minute > 59) return refusal;
  return time;
}

std::string time_of_day_text(const TimeOfDay& time) { return fmt::format("{:02}:{:02}", time.hour, time.minute); }

std::optional<ZonedInstant> shift_local_time(std::int64_t local_seconds, int quarter_hours, const LocalZone& zone) {
  return zone.earliest_instant_of(local_seconds + quarter_hours * kQuarterHour);
}

std::optional<ZonedInstant> next_scheduled_run(const WatchSchedule& schedule, const ZonedInstant& reference,
                                               const LocalZone& zone) {
  switch (schedule.kind) {
    case WatchSchedule::Kind::Live:
      return std::nullopt;
    case WatchSchedule::Kind::Interval: {
      if (schedule.minutes == 0 || schedule.minutes > kMaxIntervalMinutes) return std::nullopt;
      // Widened before multiplying, because even one minute in nanoseconds (60,000,000,000)
      // overflows 32 bits.
      const std::int64_t step = static_cast<std::int64_t>(schedule.minutes) * 60 * 1'000'000'000;
      const std::int64_t from = reference.instant.time_since_epoch().count();
      // Compared by subtraction, since computing from + step first could itself overflow.
      if (from > std::numeric_limits<std::int64_t>::max() - step) return std::nullopt;
      return zone.at(SysNanos{Nanoseconds{from + step}});
    }
    case WatchSchedule::Kind::Daily: {
      const auto parsed = parse_time_of_day(schedule.time);
      if (!std::holds_alternative<TimeOfDay>(parsed)) return std::nullopt;
      const TimeOfDay time = std::get<TimeOfDay>(parsed);
      const std::int64_t day = floor_div(local_seconds_of(reference), kSecondsPerDay);
      // Days are counted in local readings, not in steps of 24 hours, so the clock time holds
      // across offset changes. With a reference at 18:30 and a time of 18:00, i = 0 is already
      // past and i = 1 gives tomorrow at 18:00.
      for (std::int64_t i = 0; i < 3; ++i) {
        const std::int64_t reading = (day + i) * kSecondsPerDay + time.hour * 3600 + time.minute * 60;
        std::optional<ZonedInstant> candidate = zone.earliest_instant_of(reading);
        // If clocks jump from 02:00 to 03:00, a time of 02:30 has no instant: n = 1 tries 02:45,
        // also skipped, and n = 2 gives 03:00.
        for (int n = 1; !candidate && n <= 4; ++n) candidate = shift_local_time(reading, n, zone);
        // Strictly later, so a reference equal to the run's own moment moves on to the next day
        // instead of repeating it.
        if (candidate && candidate->instant > reference.instant) return candidate;
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace korvane
