#include "converter/paths/path_normalize.h"

#include <optional>
#include <string_view>
#include <vector>

#include "converter/paths/key_text.h"
#include "converter/paths/path_keys.h"
#include "text/utf8.h"

namespace korvane {
namespace {

// "." dropped; ".." removes the last name when that is an ordinary name (at the root it is
// ignored; in a relative path with nothing to remove it stays).
std::string lexically_normal(const std::string& absolute) {
  const bool rooted = !absolute.empty() && absolute.front() == '/';
  std::vector<std::string_view> names;
  const std::string_view all(absolute);
  for (std::size_t pos = 0; pos <= all.size();) {
    std::size_t end = all.find('/', pos);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view name = all.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
        continue;
      }
      if (rooted) continue;
    }
    names.push_back(name);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '/';
    out.append(names[i]);
  }
  return out;
}

// Splits off the last name: false when the path has no parent or no last name.
bool split_last(const std::string& path, std::string& parent, std::string& name) {
  if (path.empty() || path == "/") return false;
  const std::size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return false;
  if (slash == std::string::npos) {
    parent.clear();
  } else {
    parent = slash == 0 ? "/" : path.substr(0, slash);
  }
  return true;
}

// The canonical form of the longest existing ancestor with the missing names appended, or
// the path unchanged when nothing along it resolves.
std::string resolve_existing_prefix(const std::string& normal) {
  std::vector<std::string> missing;
  std::string current = normal;
  for (;;) {
    if (const std::optional<std::filesystem::path> canonical = canonical_path(current)) {
      std::string out = canonical->native();
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (out.empty() || out.back() != '/') out += '/';
        out += *it;
      }
      return out;
    }
    std::string parent;
    std::string name;
    if (!split_last(current, parent, name)) return normal;
    missing.push_back(std::move(name));
    current = std::move(parent);
  }
}

}  // namespace

std::string normalize_path_lenient(const std::filesystem::path& path) {
  const std::string normal = lexically_normal(path_absolute_form(path).native());
  std::string text = text::utf8_lossy(resolve_existing_prefix(normal));
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  return lowercase_key_text(text);
}

}  // namespace korvane
