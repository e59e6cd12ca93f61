#pragma once

#include <filesystem>
#include <string>

#include "converter/paths/path_keys.h"

namespace korvane::cli {

// The key by which korvane-cli compares paths (normalize_path_lenient): absolute, "." and
// ".." resolved lexically, the longest existing leading part canonicalised, trailing
// separators removed, lower-cased. Two paths are the same when their keys are equal.
std::string path_key(const std::filesystem::path& path);

bool same_path_key(const std::filesystem::path& a, const std::filesystem::path& b);

using korvane::PathKeySet;

}  // namespace korvane::cli
