#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::cli {

// Parts of a path as typed, read the way a path's components are usually read: repeated
// separators and inner "." names do not count, a trailing separator does not start a new
// name.

// The last name of the path, when it is an ordinary name (not ".", ".." or the root).
std::optional<std::string> path_file_name(std::string_view path);

// The path without its last name; empty for a bare name; none for the root or an empty path.
std::optional<std::string> path_parent(std::string_view path);

// A file name without its last extension; a name with no dot, or whose only dot is its first
// character, is its own stem.
std::string_view file_stem(std::string_view name);

// The text after the last dot of a name (possibly empty), or none as above.
std::optional<std::string_view> file_extension(std::string_view name);

}  // namespace korvane::cli
