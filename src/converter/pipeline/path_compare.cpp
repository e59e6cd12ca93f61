#include "converter/pipeline/path_compare.h"

#include <string>

#include "converter/paths/path_normalize.h"

namespace korvane {

bool paths_equal_normalized(const std::filesystem::path& a, const std::filesystem::path& b) {
  return normalize_path_lenient(a) == normalize_path_lenient(b);
}

bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::string inner = normalize_path_lenient(path);
  const std::string outer = normalize_path_lenient(folder);
  if (inner.size() <= outer.size() || inner.compare(0, outer.size(), outer) != 0) return false;
  const char next = inner[outer.size()];
  return next == '/' || next == '\\';
}

}  // namespace korvane
