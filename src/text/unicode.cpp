/*
 * Classifies characters with ICU's property tables, and trims text by applying the white-space
 * test to each next_utf8 step.
 */
#include "text/unicode.h"

#include <unicode/uchar.h>

#include "text/utf8.h"

namespace korvane::text {

bool is_white_space(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE); }

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Step step = next_utf8(text, begin);
    if (!step.valid || !is_white_space(step.code_point)) break;
    begin += step.length;
  }
  // Walk forward remembering where the last non-space character ended.
  std::size_t end = begin;
  // Going forward avoids decoding UTF-8 backwards. For " a b " begin is 1 and end finishes at 4,
  // so the inner blank stays; text that is all white space leaves end equal to begin.
  for (std::size_t pos = begin; pos < text.size();) {
    const Utf8Step step = next_utf8(text, pos);
    pos += step.length;
    if (!step.valid || !is_white_space(step.code_point)) end = pos;
  }
  // A view into the caller's bytes, which must outlive it.
  return text.substr(begin, end - begin);
}

bool is_debug_printable(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  // Must come before the switch, which rejects space separators.
  if (cp == U' ') return true;
  // Many of these are combining marks, whose categories the switch would let through.
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return false;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace korvane::text
