#include "converter/runner/source_keys.h"

namespace korvane {

void add_source_keys(PathKeySet& set, const std::filesystem::path& path, CanonicalFolderMemo& memo) {
  set.insert(path_identity_key(path, memo));
  if (const auto canonical = canonical_path(path)) set.insert(path_key_text(*canonical));
}

PathKeySet source_key_set(const std::filesystem::path& path) {
  PathKeySet set;
  CanonicalFolderMemo memo;
  add_source_keys(set, path, memo);
  return set;
}

PathKeySet source_key_set(const std::vector<std::filesystem::path>& paths) {
  PathKeySet set;
  CanonicalFolderMemo memo;
  for (const auto& path : paths) add_source_keys(set, path, memo);
  return set;
}

}  // namespace korvane
