/*
 * Builds the set of path keys by which a run recognises its source files. Each path adds its
 * identity key and, where path_keys yields one, its canonical key, with one folder memo shared per
 * set.
 */
#include "converter/runner/source_keys.h"

namespace korvane {

void add_source_keys(PathKeySet& set, const std::filesystem::path& path, CanonicalFolderMemo& memo) {
  PathKeys keys = path_keys(path, memo);
  set.insert(std::move(keys.identity));
  if (keys.canonical) set.insert(std::move(*keys.canonical));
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
