#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Full Unicode lower-casing (root locale: final sigma included, "İ" becomes "i̇") of valid
// UTF-8 text, the form every path key takes.
std::string lowercase_key_text(std::string_view utf8);

}  // namespace korvane
