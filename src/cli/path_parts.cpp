/*
 * Splits a path as typed into names, without touching the file system, and derives its last name
 * or its parent from that split. Stem and extension work on a single name and cut at the same dot,
 * so the two agree.
 */
#include "cli/path_parts.h"

#include <vector>

namespace korvane::cli {
namespace {

// The names are views into the text passed in, so that text must outlive this value.
struct Components {
  bool rooted = false;
  std::vector<std::string_view> names;  // may start with "." (only first) and hold ".."
};

Components components_of(std::string_view path) {
  Components out;
  out.rooted = !path.empty() && path.front() == '/';
  std::size_t start = 0;
  bool first = true;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    // A leading "." (as in ./a) is kept; any other "." and empty names are not.
    if (!name.empty() && (name != "." || (first && !out.rooted))) out.names.push_back(name);
    if (!name.empty() || start > 0) first = false;
    start = end + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> path_file_name(std::string_view path) {
  const Components parts = components_of(path);
  if (parts.names.empty()) return std::nullopt;
  const std::string_view last = parts.names.back();
  // "a/.." has no file name, while "a/." gives "a", since that dot was already dropped.
  if (last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

std::optional<std::string> path_parent(std::string_view path) {
  Components parts = components_of(path);
  if (parts.names.empty()) return std::nullopt;
  parts.names.pop_back();
  std::string out = parts.rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.names.size(); ++i) {
    if (i != 0) out += '/';
    out += parts.names[i];
  }
  return out;
}

std::string_view file_stem(std::string_view name) {
  // Without this, the last dot would split ".." into the stem "." and an empty extension.
  if (name == "..") return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::optional<std::string_view> file_extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace korvane::cli
