#include "cli/path_parent.h"

#include <vector>

namespace korvane::cli {

std::optional<std::string> path_parent(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    // A leading "." (as in ./a) is a name of its own; any other "." and empty names are not.
    if (!name.empty() && (name != "." || (names.empty() && !rooted && start == 0))) names.push_back(name);
    start = end + 1;
  }
  if (names.empty()) return std::nullopt;
  names.pop_back();
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += '/';
    out += names[i];
  }
  return out;
}

}  // namespace korvane::cli
