/*
 * Converts between instants, local readings and their text or millisecond forms. A null zone
 * stands for UTC with offset zero. The offset found for an instant travels with it in
 * ZonedInstant, so reading or formatting the moment later needs no zone.
 */
#include "watch/schedule/zoned_time.h"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <limits>

namespace korvane {

std::chrono::seconds LocalZone::offset_at(SysNanos instant) const {
  if (zone_ == nullptr) return std::chrono::seconds{0};
  // Flooring keeps an instant before 1970 in the second it belongs to; a plain cast would round it
  // up to the next one.
  return zone_->get_info(std::chrono::floor<std::chrono::seconds>(instant)).offset;
}

std::optional<ZonedInstant> LocalZone::earliest_instant_of(std::int64_t local_seconds) const {
  const date::local_seconds reading{std::chrono::seconds{local_seconds}};
  if (zone_ == nullptr) {
    return ZonedInstant{SysNanos{std::chrono::seconds{local_seconds}}, std::chrono::seconds{0}};
  }
  // get_info reports gaps and repeated readings instead of throwing like to_sys does.
  const date::local_info info = zone_->get_info(reading);
  if (info.result == date::local_info::nonexistent) return std::nullopt;
  // For a repeated reading `first` holds the earlier of the two offsets' periods.
  const std::chrono::seconds offset = info.first.offset;
  // Local time is UTC plus the offset, so it is subtracted here: 18:00 at +02:00 becomes 16:00
  // UTC.
  const SysNanos instant{reading.time_since_epoch() - offset};
  return ZonedInstant{instant, offset};
}

std::string LocalZone::name() const { return zone_ == nullptr ? std::string("UTC") : std::string(zone_->name()); }

std::int64_t local_seconds_of(const ZonedInstant& moment) {
  return std::chrono::floor<std::chrono::seconds>(moment.instant).time_since_epoch().count() + moment.offset.count();
}

std::string format_rfc3339(const ZonedInstant& moment) {
  const date::local_seconds local{std::chrono::seconds{local_seconds_of(moment)}};
  // Floored so that local - day is never negative: one second before the local epoch is 23:59:59
  // on 1969-12-31.
  const date::local_days day = std::chrono::floor<date::days>(local);
  const date::year_month_day ymd{day};
  const date::hh_mm_ss<std::chrono::seconds> time{local - day};
  const std::int64_t offset = moment.offset.count();
  // The sign is written once in front, and the fields come from the magnitude: -12600 gives "-",
  // 12600 / 3600 = 3 and 210 % 60 = 30, so "-03:30".
  const std::int64_t magnitude = offset < 0 ? -offset : offset;
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", static_cast<int>(ymd.year()),
                                 static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                 time.hours().count(), time.minutes().count(), time.seconds().count(),
                                 offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
  // Offsets of old local mean times keep their seconds.
  if (magnitude % 60 != 0) text += fmt::format(":{:02}", magnitude % 60);
  return text;
}

std::int64_t unix_millis(SysNanos instant) {
  return std::chrono::floor<std::chrono::milliseconds>(instant).time_since_epoch().count();
}

std::optional<SysNanos> instant_of_unix_millis(std::int64_t millis) {
  // The largest count, 9,223,372,036,854, whose product with 1,000,000 still fits in 64 bits; the
  // same bound serves the negative side.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1'000'000;
  if (millis > kLimit || millis < -kLimit) return std::nullopt;
  return SysNanos{std::chrono::milliseconds{millis}};
}

}  // namespace korvane
