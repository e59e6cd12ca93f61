#include "converter/output/natural_order.h"

#include <unicode/uchar.h>

#include <cstddef>

#include "text/utf8.h"

namespace korvane {
namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// One character at pos: its code point (U+FFFD for an invalid sequence) and length.
struct Char {
  char32_t cp;
  std::size_t length;
};

Char char_at(std::string_view s, std::size_t pos) {
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) return {b, 1};
  const text::Utf8Step step = text::next_utf8(s, pos);
  return {step.valid ? step.code_point : U'\uFFFD', step.length};
}

// The first character of the character's full lower-case form. Full lower-casing differs
// from the simple mapping only in what follows the first character (U+0130 gives "i" and a
// combining dot), so the simple mapping gives the same first character.
char32_t lower_first(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
}

int sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The names as lossy text compared by code point (the byte order of their UTF-8 forms),
// then by their raw bytes so that different names never compare equal.
int tie_break(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const Char ca = char_at(a, i);
    const Char cb = char_at(b, j);
    if (ca.cp != cb.cp) return ca.cp < cb.cp ? -1 : 1;
    i += ca.length;
    j += cb.length;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return sign(static_cast<long long>(a.compare(b)));
}

}  // namespace

int natural_compare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ai = static_cast<unsigned char>(a[i]);
    const auto bj = static_cast<unsigned char>(b[j]);
    if (is_digit(ai) && is_digit(bj)) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && is_digit(static_cast<unsigned char>(a[ie]))) ++ie;
      while (je < b.size() && is_digit(static_cast<unsigned char>(b[je]))) ++je;
      std::size_t is = i, js = j;
      while (is < ie && a[is] == '0') ++is;
      while (js < je && b[js] == '0') ++js;
      const std::size_t la = ie - is, lb = je - js;
      if (la != lb) return la < lb ? -1 : 1;
      const int digits = a.substr(is, la).compare(b.substr(js, lb));
      if (digits != 0) return sign(digits);
      i = ie;
      j = je;
      continue;
    }
    if (ai < 0x80 && bj < 0x80) {
      const char32_t la = lower_first(ai), lb = lower_first(bj);
      if (la != lb) return la < lb ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    const Char ca = char_at(a, i);
    const Char cb = char_at(b, j);
    const char32_t la = lower_first(ca.cp), lb = lower_first(cb.cp);
    if (la != lb) return la < lb ? -1 : 1;
    i += ca.length;
    j += cb.length;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return tie_break(a, b);
}

}  // namespace korvane
