#pragma once

#include <string>
#include <string_view>

namespace korvane::text {

// What a debug-quoted text shows for bytes that are not valid UTF-8.
enum class InvalidUtf8 {
  Escaped,   // each byte as "\xNN" (paths, whose raw bytes matter)
  Replaced,  // each maximal invalid sequence as U+FFFD
};

// The text between double quotes, each character shown as a debug view shows it: `"`, `\`,
// NUL, tab, CR and LF escaped with a backslash, other characters that are not printable
// (see is_debug_printable) as "\u{hex}", everything else as itself.
std::string debug_quoted(std::string_view bytes, InvalidUtf8 invalid);

}  // namespace korvane::text
