#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace korvane {

// A set of path keys (lower-cased texts): a run's source files, the names one caller has
// claimed, the process-wide name registry.
using PathKeySet = std::unordered_set<std::string>;

// The absolute form of a path, without resolving links: an empty path stays empty; a path
// starting with "/" is rebuilt from its components ("." and repeated separators dropped,
// ".." kept); any other path is joined onto the current folder the same way (the path as
// it is when the current folder cannot be read).
std::filesystem::path path_absolute_form(const std::filesystem::path& path);

// The canonical form (every link followed), or none when it cannot be resolved.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Lossy text of the path (invalid UTF-8 as U+FFFD), fully lower-cased. Nothing else.
std::string path_key_text(const std::filesystem::path& path);

// The key saying which file a path names: the absolute form with its parent folder made
// canonical (the last name itself is not resolved, so a link keeps its own name), as key
// text. When the folder cannot be resolved, or there is no folder or no last name, the
// absolute form is used.
std::string path_identity_key(const std::filesystem::path& path);

// Canonical forms of folders already resolved while building keys for many files, by the
// folder's absolute form; failures are remembered too.
class CanonicalFolderMemo {
 public:
  const std::optional<std::filesystem::path>& canonical(const std::string& absolute_folder);

 private:
  std::unordered_map<std::string, std::optional<std::filesystem::path>> folders_;
};

// path_identity_key, resolving each folder once through the memo.
std::string path_identity_key(const std::filesystem::path& path, CanonicalFolderMemo& memo);

// The key text of the path's canonical form (every link followed, the last name too), or
// none when it cannot be resolved. The folder is resolved through the memo; only a last name
// that is itself a link is resolved on its own, and a path that does not exist costs one
// look at the file system.
std::optional<std::string> canonical_key(const std::filesystem::path& path, CanonicalFolderMemo& memo);

// Both keys of a path at once (often the same text), its folder resolved once.
struct PathKeys {
  std::string identity;
  std::optional<std::string> canonical;
};
PathKeys path_keys(const std::filesystem::path& path, CanonicalFolderMemo& memo);

// True when the set holds the path's identity key, or the key text of its canonical form
// (which follows a link in the last component too).
bool path_set_contains(const PathKeySet& set, const std::filesystem::path& path);
// The same when the caller already holds the path's identity key, resolving folders
// through the caller's memo.
bool path_set_contains(const PathKeySet& set, const std::filesystem::path& path, const std::string& identity_key,
                       CanonicalFolderMemo& memo);

}  // namespace korvane
