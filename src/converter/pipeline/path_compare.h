#pragma once

#include <filesystem>

namespace korvane {

// True when both paths give the same normalised text (absolute, "." and ".." applied,
// existing part resolved, lower-cased): letter case and spelling do not matter.
bool paths_equal_normalized(const std::filesystem::path& a, const std::filesystem::path& b);

// True when the path lies strictly below the folder, both normalised: the folder's text is a
// proper prefix of the path's and the next character is "/" or "\". A folder is not inside
// itself; every path but the root is inside the root.
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace korvane
