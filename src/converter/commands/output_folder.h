#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvane {

// Makes a run's output folder with any missing parents (an existing folder is fine).
// Nothing on success, else "Failed to create output directory: {the system's error}".
std::optional<std::string> create_output_folder(const std::filesystem::path& folder);

}  // namespace korvane
