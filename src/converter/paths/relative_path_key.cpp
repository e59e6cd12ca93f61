#include "converter/paths/relative_path_key.h"

#include <string_view>
#include <vector>

#include "converter/paths/key_text.h"
#include "converter/paths/path_normalize.h"
#include "text/utf8.h"

namespace korvane {
namespace {

// Components as paths compare them: the root, then the names; empty names and "." (but a
// leading one) are dropped, ".." is kept.
std::vector<std::string_view> components(const std::string& native) {
  std::vector<std::string_view> out;
  const std::string_view all(native);
  std::size_t pos = 0;
  if (!all.empty() && all.front() == '/') {
    out.push_back("/");
    pos = 1;
  }
  bool first = true;
  while (pos <= all.size()) {
    std::size_t end = all.find('/', pos);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view name = all.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty()) continue;
    if (name == "." && !(first && out.empty())) continue;
    first = false;
    out.push_back(name);
  }
  return out;
}

}  // namespace

std::string relative_path_key(const std::filesystem::path& base, const std::filesystem::path& path) {
  const auto base_parts = components(base.native());
  const auto path_parts = components(path.native());
  bool under = base_parts.size() <= path_parts.size();
  for (std::size_t i = 0; under && i < base_parts.size(); ++i) under = base_parts[i] == path_parts[i];
  if (!under) return normalize_path_lenient(path);
  std::string rest;
  for (std::size_t i = base_parts.size(); i < path_parts.size(); ++i) {
    if (!rest.empty() && rest.back() != '/') rest.push_back('/');
    rest.append(path_parts[i]);
  }
  std::string text = text::utf8_lossy(rest);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return lowercase_key_text(text);
}

}  // namespace korvane
