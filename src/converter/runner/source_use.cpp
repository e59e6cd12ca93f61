/*
 * Tracks, per path identity key, how many jobs still use a source and whether one has failed.
 * Every use must be added before the first release, or an early job could pass for the last.
 */
#include "converter/runner/source_use.h"

#include "converter/paths/path_keys.h"

namespace korvane {

void SourceUseMap::add_use(const std::filesystem::path& path) {
  const std::string key = path_identity_key(path);
  std::lock_guard lock(mutex_);
  uses_[key].remaining += 1;
}

bool SourceUseMap::release(const std::filesystem::path& path, bool ok) {
  const std::string key = path_identity_key(path);
  std::lock_guard lock(mutex_);
  auto found = uses_.find(key);
  if (found == uses_.end()) return false;
  Use& use = found->second;
  const std::uint64_t before = use.remaining;
  if (use.remaining > 0) --use.remaining;
  use.all_succeeded = use.all_succeeded && ok;
  // For a source entered twice, the first release sees 2 and returns false; the second sees 1 and
  // returns true only if both succeeded.
  return before < 2 && use.all_succeeded;
}

bool release_source_use(bool trash, SourceUseMap& map, const std::filesystem::path& path, bool ok) {
  if (!trash) return false;
  return map.release(path, ok);
}

}  // namespace korvane
