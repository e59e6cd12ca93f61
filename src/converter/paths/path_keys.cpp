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

// The folder's text, a separator and the name.
std::string join_name(const std::string& folder, std::string_view name) {
  std::string joined = folder;
  if (joined.empty() || joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

std::string key_text(std::string_view native) { return lowercase_key_text(text::utf8_lossy(native)); }

// The absolute form as text (see path_absolute_form).
std::string absolute_form_text(const std::string& native) {
  if (native.empty()) return native;
  std::string out;
  if (native.front() == '/') {
    out = "/";
  } else {
    const auto cwd = current_folder();
    if (!cwd) return native;
    out = "/";
    append_components(out, *cwd);
  }
  append_components(out, native);
  return out;
}

// A path's absolute form split into its folder and last name, with the folder resolved.
struct ResolvedParts {
  std::string absolute;
  std::size_t name_at = 0;                                        // where the last name starts
  const std::optional<std::filesystem::path>* folder = nullptr;  // null when not split

  std::string_view name() const { return std::string_view(absolute).substr(name_at); }
  bool folder_resolved() const { return folder != nullptr && folder->has_value(); }
};

template <typename ResolveFolder>
ResolvedParts resolve_parts(const std::filesystem::path& path, ResolveFolder&& resolve) {
  ResolvedParts parts;
  parts.absolute = absolute_form_text(path.native());
  std::string parent;
  std::string_view name;
  if (split_parent(parts.absolute, parent, name)) {
    parts.name_at = parts.absolute.size() - name.size();
    parts.folder = &resolve(parent);
  }
  return parts;
}

// The identity key of resolved parts: the resolved folder and the name, else the absolute form.
std::string identity_key_of(const ResolvedParts& parts) {
  if (parts.folder_resolved()) return key_text(join_name((*parts.folder)->native(), parts.name()));
  return key_text(parts.absolute);
}

ResolvedParts resolve_parts_with(const std::filesystem::path& path, CanonicalFolderMemo& memo) {
  return resolve_parts(path, [&](const std::string& parent) -> const std::optional<std::filesystem::path>& {
    return memo.canonical(parent);
  });
}

template <typename ResolveFolder>
std::string identity_key_with(const std::filesystem::path& path, ResolveFolder&& resolve) {
  return identity_key_of(resolve_parts(path, resolve));
}

}  // namespace

std::filesystem::path path_absolute_form(const std::filesystem::path& path) {
  return absolute_form_text(path.native());
}

std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::filesystem::path(resolved.get());
}

std::string path_key_text(const std::filesystem::path& path) { return key_text(path.native()); }

std::string path_identity_key(const std::filesystem::path& path) {
  std::optional<std::filesystem::path> canonical;
  return identity_key_with(path, [&](const std::string& parent) -> const std::optional<std::filesystem::path>& {
    canonical = canonical_path(parent);
    return canonical;
  });
}

const std::optional<std::filesystem::path>& CanonicalFolderMemo::canonical(const std::string& absolute_folder) {
  auto found = folders_.find(absolute_folder);
  if (found != folders_.end()) return found->second;
  return folders_.emplace(absolute_folder, canonical_path(absolute_folder)).first->second;
}

std::string path_identity_key(const std::filesystem::path& path, CanonicalFolderMemo& memo) {
  return identity_key_of(resolve_parts_with(path, memo));
}

namespace {

// The canonical key of a path whose parts are resolved already.
std::optional<std::string> canonical_key_of(const std::filesystem::path& path, const ResolvedParts& parts) {
  struct stat facts {};
  if (path.empty()) return std::nullopt;
  if (::lstat(path.c_str(), &facts) != 0) {
    // Nothing there (or a folder on the way is not one): nothing to resolve.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  } else if (!S_ISLNK(facts.st_mode) && parts.folder_resolved()) {
    // The last name is not a link: the canonical form is the resolved folder and that name.
    return key_text(join_name((*parts.folder)->native(), parts.name()));
  }
  const auto canonical = canonical_path(path);
  if (!canonical) return std::nullopt;
  return path_key_text(*canonical);
}

}  // namespace

std::optional<std::string> canonical_key(const std::filesystem::path& path, CanonicalFolderMemo& memo) {
  return canonical_key_of(path, resolve_parts_with(path, memo));
}

PathKeys path_keys(const std::filesystem::path& path, CanonicalFolderMemo& memo) {
  const ResolvedParts parts = resolve_parts_with(path, memo);
  return PathKeys{identity_key_of(parts), canonical_key_of(path, parts)};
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
