#pragma once

#include <filesystem>
#include <string>

namespace korvane {

// The key of a file below a base folder (watch folders): when the base's components are a
// leading run of the path's components (compared exactly, letter case included), the rest
// of the path as lossy text with "/" separators (backslashes become "/"), lower-cased, and
// empty when the path is the base; otherwise normalize_path_lenient of the path.
std::string relative_path_key(const std::filesystem::path& base, const std::filesystem::path& path);

}  // namespace korvane
