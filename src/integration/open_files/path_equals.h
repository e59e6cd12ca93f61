#pragma once

#include <filesystem>

namespace korvane {

// Whether two paths are equal component by component: repeated separators, a trailing
// separator and inner "." components make no difference; ".." is not resolved and the file
// system is not consulted.
bool path_equals(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace korvane
