#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvane {

// Why a folder cannot be made at `folder` although the system says something is there: the
// first component of the path that exists but is no folder, in words ("out is a file, not a
// folder", "out is a link to /gone, which does not exist"). None when no component is in the
// way (the failure then has another cause).
std::optional<std::string> describe_folder_obstacle(const std::filesystem::path& folder);

}  // namespace korvane
