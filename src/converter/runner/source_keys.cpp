#include "converter/runner/source_keys.h"

#include <algorithm>

#include "converter/runner/run_parallel.h"

namespace korvane {

void add_source_keys(PathKeySet& set, const std::filesystem::path& path, CanonicalFolderMemo& memo) {
  set.insert(path_identity_key(path, memo));
  if (auto canonical = canonical_key(path, memo)) set.insert(std::move(*canonical));
}

PathKeySet source_key_set(const std::filesystem::path& path) {
  PathKeySet set;
  CanonicalFolderMemo memo;
  add_source_keys(set, path, memo);
  return set;
}

PathKeySet source_key_set(const std::vector<std::filesystem::path>& paths) {
  // Large runs look at their files on several threads, in chunks, each with its own memo.
  constexpr std::size_t kChunk = 2048;
  const std::size_t chunks = (paths.size() + kChunk - 1) / kChunk;
  std::vector<PathKeySet> parts(chunks);
  run_parallel(chunks, [&](std::uint64_t chunk) {
    CanonicalFolderMemo memo;
    const std::size_t end = std::min(paths.size(), (chunk + 1) * kChunk);
    for (std::size_t i = chunk * kChunk; i < end; ++i) add_source_keys(parts[chunk], paths[i], memo);
  });
  if (parts.size() == 1) return std::move(parts.front());
  PathKeySet set;
  set.reserve(paths.size() * 2);
  for (PathKeySet& part : parts) set.merge(part);
  return set;
}

}  // namespace korvane
