#pragma once

#include <filesystem>
#include <optional>

namespace korvane::platform {

// Compares `path` with `folder` component by component, exactly as spelled: nothing is
// normalised or resolved and letter case matters; a trailing separator of the folder is
// ignored. Answers where `path` goes on below the folder (its end when the two are the same),
// or nothing when the path is neither the folder nor inside it.
std::optional<std::filesystem::path::iterator> part_below_folder(const std::filesystem::path& path,
                                                                 const std::filesystem::path& folder);

// Whether `path` is `folder` or inside it, compared as part_below_folder compares.
inline bool is_at_or_below(const std::filesystem::path& path, const std::filesystem::path& folder) {
  return part_below_folder(path, folder).has_value();
}

}  // namespace korvane::platform
