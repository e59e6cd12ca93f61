#pragma once

#include <string>
#include <string_view>

namespace korvane::text {

// Unicode White_Space property.
bool is_white_space(char32_t cp);

// The text without leading and trailing Unicode white space (valid UTF-8 expected;
// invalid bytes are never treated as white space).
std::string_view trim_white_space(std::string_view text);

// Whether a character is shown as itself in a quoted path; control, format, private,
// unassigned, separator (but the blank) and grapheme-extending characters are escaped.
bool is_debug_printable(char32_t cp);

}  // namespace korvane::text
