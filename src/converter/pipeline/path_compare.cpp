/*
 * Compares paths as normalised text, so both sides must go through the same normalisation before a
 * prefix test means anything.
 */
#include "converter/pipeline/path_compare.h"

#include <string>

#include "converter/paths/path_normalize.h"

namespace korvane {

bool paths_equal_normalized(const std::filesystem::path& a, const std::filesystem::path& b) {
  return normalize_path_lenient(a) == normalize_path_lenient(b);
}

bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  return normalized_text_is_inside(normalize_path_lenient(path), normalize_path_lenient(folder));
}

bool normalized_text_is_inside(std::string_view path_text, std::string_view folder_text) {
  if (path_text.size() <= folder_text.size() || !path_text.starts_with(folder_text)) return false;
  // The length test above keeps this index in range. The separator stops "/a/bc" from counting as
  // inside "/a/b".
  const char next = path_text[folder_text.size()];
  return next == '/' || next == '\\';
}

}  // namespace korvane
