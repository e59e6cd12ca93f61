#pragma once

#include <filesystem>
#include <vector>

#include "converter/paths/path_keys.h"

namespace korvane {

// Adds the keys that stand for one source file: its identity key (its folder resolved once
// per memo) and, when the whole path resolves, the key of its canonical path, so a link and
// its target both count as the source.
void add_source_keys(PathKeySet& set, const std::filesystem::path& path, CanonicalFolderMemo& memo);

// The source key set of one path, and of all the inputs of a run (one memo for the run).
PathKeySet source_key_set(const std::filesystem::path& path);
PathKeySet source_key_set(const std::vector<std::filesystem::path>& paths);

}  // namespace korvane
