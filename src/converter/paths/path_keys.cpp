#include "converter/paths/path_keys.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "converter/paths/key_text.h"
#include "text/utf8.h"

namespace korvane {
namespace {

// Appends the components of `part` to `out` (which holds a root or is empty).
void append_components(std::string& out, std::string_view part) {
  std::size_t pos = 0;
  while (pos <= part.size()) {
    std::size_t end = part.find('/', pos);
    if (end == std::string_view::npos) end = part.size();
    const std::string_view name = part.substr(pos, end - pos);
    if (!name.empty() && name != ".") {
      if (!out.empty() && out.back() != '/') out.push_back('/');
      out.append(name);
    }
    pos = end + 1;
  }
}

std::optional<std::string> current_folder() {
  std::string buffer(PATH_MAX, '\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) return std::nullopt;
    buffer.assign(buffer.size() * 2, '\0');
  }
  return std::nullopt;
}

// Splits an absolute form into its parent folder and last name, when it has both: the
// last name must be an ordinary name (not ".."), the parent non-empty.
bool split_parent(const std::string& absolute, std::string& parent, std::string_view& name) {
  const std::size_t slash = absolute.rfind('/');
  if (slash == std::string::npos) return false;
  name = std::string_view(absolute).substr(slash + 1);
  if (name.empty() || name == "..") return false;
  parent = slash == 0 ? std::string("/") : absolute.substr(0, slash);
  return true;
}

std::filesystem::path join_name(const std::filesystem::path& folder, std::string_view name) {
  std::string joined = folder.native();
  if (joined.empty() || joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

template <typename ResolveFolder>
std::string identity_key_with(const std::filesystem::path& path, ResolveFolder&& resolve) {
  const std::filesystem::path absolute = path_absolute_form(path);
  std::string parent;
  std::string_view name;
  if (split_parent(absolute.native(), parent, name)) {
    const std::optional<std::filesystem::path>& canonical = resolve(parent);
    if (canonical) return path_key_text(join_name(*canonical, name));
  }
  return path_key_text(absolute);
}

}  // namespace

std::filesystem::path path_absolute_form(const std::filesystem::path& path) {
  const std::string& native = path.native();
  if (native.empty()) return path;
  std::string out;
  if (native.front() == '/') {
    out = "/";
  } else {
    const auto cwd = current_folder();
    if (!cwd) return path;
    out = "/";
    append_components(out, *cwd);
  }
  append_components(out, native);
  return out;
}

std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::filesystem::path(resolved.get());
}

std::string path_key_text(const std::filesystem::path& path) {
  return lowercase_key_text(text::utf8_lossy(path.native()));
}

std::string path_identity_key(const std::filesystem::path& path) {
  std::optional<std::filesystem::path> canonical;
  return identity_key_with(path, [&](const std::string& parent) -> const std::optional<std::filesystem::path>& {
    canonical = canonical_path(parent);
    return canonical;
  });
}

const std::optional<std::filesystem::path>& CanonicalFolderMemo::canonical(const std::filesystem::path& absolute_folder) {
  auto found = folders_.find(absolute_folder.native());
  if (found != folders_.end()) return found->second;
  return folders_.emplace(absolute_folder.native(), canonical_path(absolute_folder)).first->second;
}

std::string path_identity_key(const std::filesystem::path& path, CanonicalFolderMemo& memo) {
  return identity_key_with(path, [&](const std::string& parent) -> const std::optional<std::filesystem::path>& {
    return memo.canonical(parent);
  });
}

std::optional<std::string> canonical_key(const std::filesystem::path& path, CanonicalFolderMemo& memo) {
  struct stat facts {};
  if (path.empty()) return std::nullopt;
  if (::lstat(path.c_str(), &facts) != 0) {
    // Nothing there (or a folder on the way is not one): nothing to resolve.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  } else if (!S_ISLNK(facts.st_mode)) {
    // The last name is not a link: the canonical form is the resolved folder and that name.
    const std::filesystem::path absolute = path_absolute_form(path);
    std::string parent;
    std::string_view name;
    if (split_parent(absolute.native(), parent, name)) {
      const std::optional<std::filesystem::path>& folder = memo.canonical(parent);
      if (folder) return path_key_text(join_name(*folder, name));
    }
  }
  const auto canonical = canonical_path(path);
  if (!canonical) return std::nullopt;
  return path_key_text(*canonical);
}

bool path_set_contains(const PathKeySet& set, const std::filesystem::path& path) {
  if (set.empty()) return false;
  CanonicalFolderMemo memo;
  return path_set_contains(set, path, path_identity_key(path, memo), memo);
}

bool path_set_contains(const PathKeySet& set, const std::filesystem::path& path, const std::string& identity_key,
                       CanonicalFolderMemo& memo) {
  if (set.empty()) return false;
  if (set.contains(identity_key)) return true;
  const auto canonical = canonical_key(path, memo);
  return canonical && set.contains(*canonical);
}

}  // namespace korvane
