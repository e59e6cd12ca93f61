#pragma once

#include <filesystem>
#include <string_view>

namespace korvane {

// True when both paths give the same normalised text (absolute, "." and ".." applied,
// existing part resolved, lower-cased): letter case and spelling do not matter.
bool paths_equal_normalized(const std::filesystem::path& a, const std::filesystem::path& b);

// True when the path lies strictly below the folder, both normalised: the folder's text is a
// proper prefix of the path's and the next character is "/" or "\". A folder is not inside
// itself; every path but the root is inside the root.
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// The same test on texts already normalised alike (normalize_path_lenient, or one key form):
// for callers that keep a folder's text and test many paths against it.
bool normalized_text_is_inside(std::string_view path_text, std::string_view folder_text);

}  // namespace korvane
