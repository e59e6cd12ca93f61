/*
 * Compares two paths purely as text: each is cut into views of its components plus a flag for a
 * leading slash, and the two results are compared. For example "/a//b/./" and "/a/b" both give a
 * rooted list of a and b and are equal, while "./a" and "a" differ.
 */
#include "integration/open_files/path_equals.h"

#include <string_view>
#include <vector>

namespace korvane {
namespace {

struct PathComponents {
  bool rooted = false;
  // Views into the caller's text, which must outlive this struct.
  std::vector<std::string_view> parts;
};

// Splits at "/" keeping a leading "." (a relative path's own start) but no inner one.
PathComponents components_of(std::string_view text) {
  PathComponents out;
  out.rooted = !text.empty() && text.front() == '/';
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() && (part != "." || (first && !out.rooted))) out.parts.push_back(part);
    first = false;
    start = end + 1;
  }
  return out;
}

}  // namespace

bool path_equals(const std::filesystem::path& a, const std::filesystem::path& b) {
  const PathComponents left = components_of(a.native());
  const PathComponents right = components_of(b.native());
  return left.rooted == right.rooted && left.parts == right.parts;
}

}  // namespace korvane
