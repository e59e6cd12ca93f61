/*
 * Builds the quoted text by walking the bytes one next_utf8 step at a time, so escaping decisions
 * are made per character and not per byte. Invalid sequences are either written out as hex or
 * turned into a replacement character, as the caller chose.
 */
#include "text/debug_quote.h"

#include "text/unicode.h"
#include "text/utf8.h"

namespace korvane::text {

std::string debug_quoted(std::string_view bytes, InvalidUtf8 invalid) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr char kHexUpper[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Utf8Step step = next_utf8(bytes, pos);
    if (!step.valid && invalid == InvalidUtf8::Escaped) {
      for (std::size_t i = 0; i < step.length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[pos + i]);
        out += "\\x";
        out += kHexUpper[b >> 4];
        out += kHexUpper[b & 0xF];
      }
      pos += step.length;
      continue;
    }
    // An invalid sequence that gets here becomes a single U+FFFD, however many bytes it spans, and
    // is then treated like a decoded character.
    const char32_t cp = step.valid ? step.code_point : U'\uFFFD';
    switch (cp) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\0': out += "\\0"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      default:
        if (is_debug_printable(cp)) {
          append_utf8(out, cp);
        } else {
          std::string hex;
          for (char32_t v = cp; v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
          out += "\\u{" + hex + "}";
        }
    }
    pos += step.length;
  }
  out += '"';
  return out;
}

}  // namespace korvane::text
