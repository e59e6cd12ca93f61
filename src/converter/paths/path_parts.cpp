#include "converter/paths/path_parts.h"

namespace korvane {

std::optional<std::string_view> path_file_name(const std::filesystem::path& path) {
  std::string_view rest(path.native());
  for (;;) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.empty()) return std::nullopt;
    const std::size_t slash = rest.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    // A "." is dropped unless it is the whole relative path's first component.
    if (name == "." && slash != std::string_view::npos) {
      rest = rest.substr(0, slash);
      continue;
    }
    if (name == "." || name == "..") return std::nullopt;
    return name;
  }
}

NameParts split_file_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::optional<std::string_view> path_file_stem(const std::filesystem::path& path) {
  const auto name = path_file_name(path);
  if (!name) return std::nullopt;
  return split_file_name(*name).stem;
}

std::optional<std::string_view> path_extension(const std::filesystem::path& path) {
  const auto name = path_file_name(path);
  if (!name) return std::nullopt;
  return split_file_name(*name).extension;
}

}  // namespace korvane
