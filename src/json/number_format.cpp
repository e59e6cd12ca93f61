/*
 * Formats doubles by taking the shortest digits and exponent from std::to_chars, then placing the
 * decimal point itself according to the size of the number.
 */
#include "json/number_format.h"

#include <charconv>
#include <cmath>

namespace korvane::json {

void append_f64(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // signbit also catches -0.0, which a comparison with zero would miss.
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0) {
    out += "0.0";
    return;
  }
  // The shortest round-trip digits, taken from the scientific form "d.ddde±x".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const char* end = res.ptr;
  const char* e = buf;
  while (e < end && *e != 'e') ++e;
  char digits[32];
  int length = 0;
  for (const char* p = buf; p < e; ++p) {
    if (*p != '.') digits[length++] = *p;
  }
  const char* x = e + 1;
  const bool negative_exponent = x < end && *x == '-';
  // std::from_chars rejects a leading '+', so the sign is skipped here and a minus applied
  // afterwards.
  if (x < end && (*x == '-' || *x == '+')) ++x;
  int exponent10 = 0;
  std::from_chars(x, end, exponent10);
  if (negative_exponent) exponent10 = -exponent10;
  // value = 0.digits * 10^kk
  const int kk = exponent10 + 1;
  // k counts the zeros needed after the digits; negative means some digits are fractional. 50 has
  // digits "5", kk 2, k 1, giving "50.0"; 12.5 has "125", kk 2, k -1.
  const int k = kk - length;
  if (k >= 0 && kk <= 16) {
    out.append(digits, length);
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, kk);
    out += '.';
    out.append(digits + kk, length - kk);
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits, length);
  } else {
    // Exponent form starts at 1e16 (kk 17) and, for small values, below 1e-5 (kk -4).
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits + 1, length - 1);
    }
    out += 'e';
    char exp_buf[8];
    const auto exp_res = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, kk - 1);
    out.append(exp_buf, exp_res.ptr);
  }
}

std::string format_f64(double value) {
  std::string out;
  append_f64(out, value);
  return out;
}

}  // namespace korvane::json
