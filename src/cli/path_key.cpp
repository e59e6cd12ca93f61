/*
 * Reduces a path to one normalized string, so that different spellings of it compare equal as
 * text.
 */
#include "cli/path_key.h"

#include "converter/paths/path_normalize.h"

namespace korvane::cli {

std::string path_key(const std::filesystem::path& path) { return normalize_path_lenient(path); }

bool same_path_key(const std::filesystem::path& a, const std::filesystem::path& b) { return path_key(a) == path_key(b); }

}  // namespace korvane::cli
