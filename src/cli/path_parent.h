#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::cli {

// The path as typed without its last name, reading names the usual way (repeated separators
// and inner "." names do not count, a trailing separator starts no new name): empty for a
// bare name, "/" for a name at the root, none for the root itself or an empty path.
std::optional<std::string> path_parent(std::string_view path);

}  // namespace korvane::cli
