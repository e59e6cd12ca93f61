/*
 * Turns a path into a lower-cased text key relative to a base folder by comparing the two
 * component by component, and uses the whole normalised path when it lies elsewhere.
 */
#include "converter/paths/relative_path_key.h"

#include <span>

#include "converter/paths/key_text.h"
#include "converter/paths/path_normalize.h"
#include "converter/paths/path_parts.h"
#include "text/utf8.h"

namespace korvane {

std::string relative_path_key(const std::filesystem::path& base, const std::filesystem::path& path) {
  const auto base_parts = path_components(base.native());
  const auto path_parts = path_components(path.native());
  bool under = base_parts.size() <= path_parts.size();
  // Whole components are compared, so "/a/bc" is not under "/a/b". The size test before it keeps
  // path_parts[i] in range.
  for (std::size_t i = 0; under && i < base_parts.size(); ++i) under = base_parts[i] == path_parts[i];
  if (!under) return normalize_path_lenient(path);
  const std::string rest = join_path_components(std::span(path_parts).subspan(base_parts.size()));
  std::string text = text::utf8_lossy(rest);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return lowercase_key_text(text);
}

}  // namespace korvane
