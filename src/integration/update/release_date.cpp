/*
 * Turns an RFC 3339 timestamp into a ReleaseDate and prints one in a fixed layout. parse_rfc3339
 * walks the text once by position, fills the fields and checks the date and time ranges last;
 * anything left over or missing gives none. release_date_text does no checks and shows the local
 * time with its offset, not converted to UTC.
 */
#include "integration/update/release_date.h"

#include <cstdio>

namespace korvane {
namespace {

bool digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, as it indexes the table.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<ReleaseDate> parse_rfc3339(std::string_view text) {
  ReleaseDate date;
  // Twenty characters are the 19 of date and time and at least one for the offset, so the fixed
  // positions lie inside the text.
  if (text.size() < 20 || !digits(text, 0, 4, date.year) || text[4] != '-' || !digits(text, 5, 2, date.month) ||
      text[7] != '-' || !digits(text, 8, 2, date.day) || (text[10] != 'T' && text[10] != 't') ||
      !digits(text, 11, 2, date.hour) || text[13] != ':' || !digits(text, 14, 2, date.minute) || text[16] != ':' ||
      !digits(text, 17, 2, date.second)) {
    return std::nullopt;
  }
  std::size_t pos = 19;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (++count > 9) return std::nullopt;
      date.nanosecond = date.nanosecond * 10 + static_cast<std::uint32_t>(text[pos] - '0');
      ++pos;
    }
    if (count == 0) return std::nullopt;
    // Scales to nanoseconds: ".25" is read as 25 with two digits, and seven more tens make
    // 250000000.
    for (std::size_t i = count; i < 9; ++i) date.nanosecond *= 10;
  }
  if (pos == text.size()) return std::nullopt;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    if (pos + 1 != text.size()) return std::nullopt;
  } else {
    int hours = 0;
    int minutes = 0;
    // The length is tested before the colon is read; "-05:30" gives -19800.
    if ((text[pos] != '+' && text[pos] != '-') || pos + 6 != text.size() || !digits(text, pos + 1, 2, hours) ||
        text[pos + 3] != ':' || !digits(text, pos + 4, 2, minutes) || hours > 23 || minutes > 59) {
      return std::nullopt;
    }
    date.offset_seconds = (text[pos] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
  }
  // The month is tested first because days_in_month relies on it. A leap second, 60, is refused.
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > days_in_month(date.year, date.month) ||
      date.hour > 23 || date.minute > 59 || date.second > 59) {
    return std::nullopt;
  }
  return date;
}

std::string release_date_text(const ReleaseDate& date) {
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, "%09u", date.nanosecond);
  std::string digits_text(fraction);
  while (digits_text.size() > 1 && digits_text.back() == '0') digits_text.pop_back();
  // The sign is printed apart, or -1800 would lose it, its hour being 0: it gives "-00:30:00".
  const int offset = date.offset_seconds < 0 ? -date.offset_seconds : date.offset_seconds;
  char out[96];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:%02d", date.year, date.month, date.day,
                date.hour, date.minute, date.second, digits_text.c_str(), date.offset_seconds < 0 ? '-' : '+',
                offset / 3600, offset / 60 % 60, offset % 60);
  return out;
}

}  // namespace korvane
