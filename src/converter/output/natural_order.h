#pragma once

#include <string_view>

namespace korvane {

// Orders file names the way people count: runs of ASCII digits by their value (leading
// zeros ignored), other characters by their lower-case form, and exact byte order last so
// only identical names compare equal. Invalid UTF-8 counts as U+FFFD.
// Answers a negative number, 0 or a positive number, like strcmp.
int natural_compare(std::string_view a, std::string_view b);

inline bool natural_less(std::string_view a, std::string_view b) { return natural_compare(a, b) < 0; }

}  // namespace korvane
