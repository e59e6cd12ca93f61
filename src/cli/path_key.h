#pragma once

#include <filesystem>
#include <string>
#include <unordered_set>

namespace korvane::cli {

// The key by which korvane-cli compares paths: made absolute, "." and ".." resolved
// lexically, the longest existing leading part canonicalised, trailing separators removed,
// lower-cased. Two paths are the same when their keys are equal.
std::string path_key(const std::filesystem::path& path);

bool same_path_key(const std::filesystem::path& a, const std::filesystem::path& b);

using PathKeySet = std::unordered_set<std::string>;

// Full Unicode lower-casing of UTF-8 text (not ASCII only).
std::string lower_case_text(const std::string& utf8);

}  // namespace korvane::cli
