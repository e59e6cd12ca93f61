#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::text {

// One step of walking bytes as UTF-8: either a valid character or a maximal invalid
// sequence (the bytes that began a character and broke off), as lossy decoders count them.
struct Utf8Step {
  bool valid = false;
  char32_t code_point = 0;  // when valid
  std::size_t length = 0;   // bytes consumed, at least 1
};

Utf8Step next_utf8(std::string_view bytes, std::size_t pos);

bool is_valid_utf8(std::string_view bytes);

// Each maximal invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace korvane::text
