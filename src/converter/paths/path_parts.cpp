/*
 * Splits paths into names and puts them back together purely as text, with "/" as the only
 * separator and no look at the disk. path_file_name finds the final name, and the stem and
 * extension lookups pass that name to split_file_name. path_parent cuts the final component off
 * after trimming the tail. The views handed out point into the caller's path or text, which must
 * outlive them; only the root component is a view of a literal.
 */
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
      // Cutting at the slash lets the next pass look one component further left: "/x/a/." becomes
      // "/x/a", whose name is "a".
      rest = rest.substr(0, slash);
      continue;
    }
    if (name == "." || name == "..") return std::nullopt;
    return name;
  }
}

namespace {

// Drops trailing separators and trailing "." components (a lone leading "." stays).
std::string_view trim_trailing(std::string_view rest) {
  for (;;) {
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "/.") {
      // Only the dot goes, so "/." becomes "/" and not an empty text. After "/a/." the slash left
      // over falls to the loop above on the next pass.
      rest.remove_suffix(1);
      continue;
    }
    return rest;
  }
}

}  // namespace

std::optional<std::filesystem::path> path_parent(const std::filesystem::path& path) {
  const std::string_view rest = trim_trailing(path.native());
  if (rest.empty() || rest == "/") return std::nullopt;
  const std::size_t slash = rest.rfind('/');
  if (slash == std::string_view::npos) return std::filesystem::path();
  if (slash == 0) return std::filesystem::path("/");
  // The cut can expose another "." or separator: "/a/./b" leaves "/a/.", which trims to "/a".
  const std::string_view parent = trim_trailing(rest.substr(0, slash));
  return std::filesystem::path(std::string(parent.empty() ? std::string_view("/") : parent));
}

std::vector<std::string_view> path_components(std::string_view native) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  if (!native.empty() && native.front() == '/') {
    out.push_back("/");
    pos = 1;
  }
  bool first = true;
  // After a trailing "/" pos equals the size; that pass finds an empty name, skips it and moves
  // pos past the end, which stops the loop.
  while (pos <= native.size()) {
    std::size_t end = native.find('/', pos);
    if (end == std::string_view::npos) end = native.size();
    const std::string_view name = native.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty()) continue;
    // A "." only counts as the very first component of a relative path ("./a" is not "a").
    if (name == "." && !(first && out.empty())) continue;
    first = false;
    out.push_back(name);
  }
  return out;
}

std::string join_path_components(std::span<const std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) {
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(part);
  }
  return out;
}

NameParts split_file_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Only the last dot splits, so "a.tar.gz" gives "a.tar" and "gz".
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string numbered_file_name(std::string_view stem, std::optional<std::string_view> extension, std::uint64_t n) {
  std::string name(stem);
  name += '-';
  name += std::to_string(n);
  // An empty extension still writes its dot: "a." numbered 2 becomes "a-2.", while "a" becomes
  // "a-2".
  if (extension) {
    name += '.';
    name.append(*extension);
  }
  return name;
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
