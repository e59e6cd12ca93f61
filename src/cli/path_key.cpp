#include "cli/path_key.h"

#include <system_error>
#include <vector>

#include "converter/paths/key_text.h"
#include "text/utf8.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;

// Splits raw path bytes into its names; "." and empty names are dropped.
std::vector<std::string> names_of(const std::string& bytes) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    const std::size_t end = std::min(bytes.find('/', start), bytes.size());
    std::string name = bytes.substr(start, end - start);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

std::string join_absolute(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += "/" + name;
  return out.empty() ? "/" : out;
}

// The absolute form of a path with "." and ".." applied lexically (".." at the root stays
// at the root). Links are not resolved.
std::vector<std::string> lexical_absolute_names(const std::string& bytes) {
  std::vector<std::string> raw;
  if (!bytes.empty() && bytes.front() == '/') {
    raw = names_of(bytes);
  } else {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec) raw = names_of(cwd.native());
    for (std::string& name : names_of(bytes)) raw.push_back(std::move(name));
  }
  std::vector<std::string> names;
  for (std::string& name : raw) {
    if (name == "..") {
      if (!names.empty() && names.back() != "..") names.pop_back();
    } else {
      names.push_back(std::move(name));
    }
  }
  return names;
}

// The canonical form of the longest existing leading part, with the missing names after it.
std::string resolve_existing_prefix(std::vector<std::string> names) {
  std::vector<std::string> missing;
  for (;;) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(join_absolute(names), ec);
    if (!ec) {
      std::string out = canonical.native();
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (out.empty() || out.back() != '/') out += '/';
        out += *it;
      }
      return out;
    }
    if (names.empty()) break;
    missing.push_back(std::move(names.back()));
    names.pop_back();
  }
  return {};
}

}  // namespace


std::string path_key(const fs::path& path) {
  const std::string& bytes = path.native();
  if (bytes.empty()) return {};
  const std::vector<std::string> names = lexical_absolute_names(bytes);
  std::string resolved = resolve_existing_prefix(names);
  if (resolved.empty()) resolved = join_absolute(names);
  std::string key = text::utf8_lossy(resolved);
  while (!key.empty() && (key.back() == '/' || key.back() == '\\')) key.pop_back();
  return lowercase_key_text(key);
}

bool same_path_key(const fs::path& a, const fs::path& b) { return path_key(a) == path_key(b); }

}  // namespace korvane::cli
