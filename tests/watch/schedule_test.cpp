#include "watch/schedule/schedule.h"

#include <date/date.h>
#include <date/tz.h>
#include <gtest/gtest.h>

#include <limits>
#include <cstdio>
#include <string>
#include <vector>

#include "watch/schedule/watch_clock.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

LocalZone zone(const char* name) { return LocalZone(date::locate_zone(name)); }

// A local reading "YYYY-MM-DD HH:MM:SS" in a zone, resolved to its earlier instant.
ZonedInstant local(const LocalZone& z, const std::string& text) {
  int y = 0;
  unsigned mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%d-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &sec), 6) << text;
  const date::local_days day{date::year{y} / date::month{mo} / date::day{d}};
  const date::local_seconds reading = day + std::chrono::hours{h} + std::chrono::minutes{mi} + std::chrono::seconds{sec};
  auto resolved = z.earliest_instant_of(reading.time_since_epoch().count());
  EXPECT_TRUE(resolved.has_value()) << text;
  return *resolved;
}

TEST(ParseTimeOfDay, AcceptedForms) {
  for (const char* text : {"7:05", "07:05", " 7:05 ", "\u00a07:05\u2003"}) {
    const auto parsed = parse_time_of_day(text);
    ASSERT_TRUE(std::holds_alternative<TimeOfDay>(parsed)) << text;
    EXPECT_EQ(std::get<TimeOfDay>(parsed), (TimeOfDay{7, 5})) << text;
  }
  EXPECT_EQ(std::get<TimeOfDay>(parse_time_of_day("23:59")), (TimeOfDay{23, 59}));
  EXPECT_EQ(std::get<TimeOfDay>(parse_time_of_day("0:00")), (TimeOfDay{0, 0}));
  EXPECT_EQ(time_of_day_text({7, 5}), "07:05");
}

TEST(ParseTimeOfDay, RefusalsQuoteTheTextAsGiven) {
  for (const char* text : {"24:00", "7:5", "07:005", "0705", "07.05", "+7:05", "07:05:00", ":05", "", " 7:5 ",
                           "12:60", "123:00", "٠٧:٠٥"}) {
    const auto parsed = parse_time_of_day(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
    EXPECT_EQ(std::get<std::string>(parsed), "\"" + std::string(text) +
                                                 "\" is not a time of day. Write it as HH:MM, for example 02:30 or "
                                                 "18:00.");
  }
}

struct NextRunCase {
  const char* zone;
  WatchSchedule schedule;
  const char* reference;        // local reading, earlier instant when repeated
  int reference_shift_minutes;  // added to the reference instant (to reach the second of a repeated hour)
  const char* expected;         // RFC 3339, or "" for none
};

TEST(NextScheduledRun, TableOfZones) {
  const std::vector<NextRunCase> cases = {
      // Strictly later: exactly at the time gives tomorrow.
      {"Europe/Berlin", WatchSchedule::daily("09:00"), "2025-06-01 09:00:00", 0, "2025-06-02T09:00:00+02:00"},
      {"Europe/Berlin", WatchSchedule::daily("09:00"), "2025-06-01 08:59:59", 0, "2025-06-01T09:00:00+02:00"},
      {"Europe/Berlin", WatchSchedule::daily("7:05"), "2025-06-01 08:00:00", 0, "2025-06-02T07:05:00+02:00"},
      // Spring gap 02:00 -> 03:00: 02:30 and 02:45 do not occur, 03:00 does.
      {"Europe/Berlin", WatchSchedule::daily("02:30"), "2025-03-30 00:10:00", 0, "2025-03-30T03:00:00+02:00"},
      {"Europe/Berlin", WatchSchedule::daily("02:00"), "2025-03-30 00:10:00", 0, "2025-03-30T03:00:00+02:00"},
      // Autumn: 01:30 is not repeated in Berlin (the change is at 03:00), 02:30 is: the first.
      {"Europe/Berlin", WatchSchedule::daily("02:30"), "2025-10-26 00:10:00", 0, "2025-10-26T02:30:00+02:00"},
      // From the second 02:10 (after the change) the earlier 02:30 has passed: tomorrow.
      {"Europe/Berlin", WatchSchedule::daily("02:30"), "2025-10-26 02:10:00", 60, "2025-10-27T02:30:00+01:00"},
      // Interval across the repeated hour keeps its length; the local reading repeats.
      {"Europe/Berlin", WatchSchedule::interval(60), "2025-10-26 02:30:00", 0, "2025-10-26T02:30:00+01:00"},
      {"America/New_York", WatchSchedule::interval(60), "2025-11-02 01:30:00", 0, "2025-11-02T01:30:00-05:00"},
      {"America/New_York", WatchSchedule::daily("01:30"), "2025-11-02 00:00:00", 0, "2025-11-02T01:30:00-04:00"},
      // Interval across the spring gap: one hour later is 04:30 local.
      {"Europe/Berlin", WatchSchedule::interval(60), "2025-03-30 01:30:00", 0, "2025-03-30T03:30:00+02:00"},
      {"Europe/Berlin", WatchSchedule::interval(1440), "2025-03-29 12:00:00", 0, "2025-03-30T13:00:00+02:00"},
      // Lord Howe moves by 30 minutes: 02:00 -> 02:30 in October.
      {"Australia/Lord_Howe", WatchSchedule::daily("02:15"), "2025-10-05 00:00:00", 0, "2025-10-05T02:30:00+11:00"},
      {"Australia/Lord_Howe", WatchSchedule::daily("02:00"), "2025-10-05 00:00:00", 0, "2025-10-05T02:30:00+11:00"},
      {"Australia/Lord_Howe", WatchSchedule::daily("02:45"), "2025-10-05 00:00:00", 0, "2025-10-05T02:45:00+11:00"},
      // Lord Howe in April: 01:30..02:00 repeats; the first is taken.
      {"Australia/Lord_Howe", WatchSchedule::daily("01:45"), "2025-04-06 00:00:00", 0, "2025-04-06T01:45:00+11:00"},
      // Samoa skipped 2011-12-30 entirely: a daily run from the 29th lands on the 31st.
      {"Pacific/Apia", WatchSchedule::daily("09:00"), "2011-12-29 10:00:00", 0, "2011-12-31T09:00:00+14:00"},
      {"Pacific/Apia", WatchSchedule::interval(60), "2011-12-29 23:30:00", 0, "2011-12-31T00:30:00+14:00"},
      // Without a rule: live, interval 0 and 1441, an unreadable time.
      {"Europe/Berlin", WatchSchedule::live(), "2025-06-01 09:00:00", 0, ""},
      {"Europe/Berlin", WatchSchedule::interval(0), "2025-06-01 09:00:00", 0, ""},
      {"Europe/Berlin", WatchSchedule::interval(1441), "2025-06-01 09:00:00", 0, ""},
      {"Europe/Berlin", WatchSchedule::daily("25:00"), "2025-06-01 09:00:00", 0, ""},
      {"UTC", WatchSchedule::daily("00:00"), "2025-12-31 23:59:59", 0, "2026-01-01T00:00:00+00:00"},
  };
  for (const NextRunCase& c : cases) {
    const LocalZone z = zone(c.zone);
    ZonedInstant reference = local(z, c.reference);
    reference = z.at(reference.instant + std::chrono::minutes(c.reference_shift_minutes));
    const std::optional<ZonedInstant> next = next_scheduled_run(c.schedule, reference, z);
    const std::string got = next ? format_rfc3339(*next) : std::string();
    EXPECT_EQ(got, c.expected) << c.zone << " " << c.reference << " " << c.schedule.time << c.schedule.minutes;
  }
}

TEST(NextScheduledRun, ShiftLocalTimeSkipsMissingReadings) {
  const LocalZone berlin = zone("Europe/Berlin");
  const std::int64_t two = local(berlin, "2025-03-30 01:00:00").instant.time_since_epoch().count() / 1'000'000'000 +
                           3600 + 3600;  // the local reading 02:00, in the gap
  EXPECT_FALSE(berlin.earliest_instant_of(two).has_value());
  EXPECT_FALSE(shift_local_time(two, 3, berlin).has_value());
  const std::optional<ZonedInstant> three = shift_local_time(two, 4, berlin);
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(format_rfc3339(*three), "2025-03-30T03:00:00+02:00");
}

TEST(ZonedTime, UnixMillisRoundTripAndRfc3339) {
  const LocalZone berlin = zone("Europe/Berlin");
  const ZonedInstant summer = berlin.at(SysNanos{std::chrono::milliseconds{1748793600123}});
  EXPECT_EQ(format_rfc3339(summer), "2025-06-01T18:00:00+02:00");
  EXPECT_EQ(unix_millis(summer.instant), 1748793600123);
  EXPECT_EQ(unix_millis(SysNanos{Nanoseconds{-1}}), -1);  // truncated towards the past
  EXPECT_EQ(instant_of_unix_millis(-1500)->time_since_epoch(), Nanoseconds{-1'500'000'000});
  EXPECT_FALSE(instant_of_unix_millis(std::numeric_limits<std::int64_t>::max()).has_value());
  const ZonedInstant india = zone("Asia/Kolkata").at(SysNanos{});
  EXPECT_EQ(format_rfc3339(india), "1970-01-01T05:30:00+05:30");
  const ZonedInstant west = zone("America/St_Johns").at(SysNanos{std::chrono::seconds{1748793600}});
  EXPECT_EQ(format_rfc3339(west), "2025-06-01T13:30:00-02:30");
}

TEST(WatchClock, ZoneFromTzOrUtc) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", ":Pacific/Apia", 1);
  EXPECT_EQ(local_zone_from_environment().name(), "Pacific/Apia");
  setenv("TZ", "Europe/Berlin", 1);
  EXPECT_EQ(local_zone_from_environment().name(), "Europe/Berlin");
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  EXPECT_EQ(LocalZone::utc().name(), "UTC");
  EXPECT_EQ(LocalZone::utc().offset_at(SysNanos{}), 0s);
}

}  // namespace
}  // namespace korvane
