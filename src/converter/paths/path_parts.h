#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The parts of a path's final name, as raw bytes. Trailing separators and "." components
// are ignored ("/x/a.png/" names a.png); a path ending in ".." or made only of the root
// has no final name.
std::optional<std::string_view> path_file_name(const std::filesystem::path& path);
// The final name without its last extension; a name starting with "." and holding no other
// dot is all stem (".json").
std::optional<std::string_view> path_file_stem(const std::filesystem::path& path);
// The text after the last "." of the final name ("a." gives the empty extension); none for
// names without a dot and for ".json".
std::optional<std::string_view> path_extension(const std::filesystem::path& path);

// The path without its final component, as components rebuild it ("/a/b/" gives "/a";
// "a" gives the empty path); none for the root and the empty path.
std::optional<std::filesystem::path> path_parent(const std::filesystem::path& path);

// The components of a path as paths compare them: the root ("/"), then the names; empty
// names and "." (but the very first component of a relative path) are dropped, ".." is
// kept. Views into `native`.
std::vector<std::string_view> path_components(std::string_view native);
// Components joined with "/" (no second separator after the root).
std::string join_path_components(std::span<const std::string_view> parts);

// Splits a final name into stem and extension by the rules above.
struct NameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};
NameParts split_file_name(std::string_view name);

// "<stem>-<n>", and ".<extension>" when there is one: a numbered variant of a file name.
std::string numbered_file_name(std::string_view stem, std::optional<std::string_view> extension, std::uint64_t n);

}  // namespace korvane
