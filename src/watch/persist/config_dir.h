#pragma once

#include <filesystem>

#include "converter/errors/result.h"

namespace korvane {

// The application's own folder, `${XDG_CONFIG_HOME:-$HOME/.config}/Korvane`, created with
// its missing parents on every call. XDG_CONFIG_HOME counts only when it is an absolute
// path; an unset or empty HOME falls back to the account's home folder in the user
// database. Errors: "Failed to get config directory" (no home folder), "Failed to create
// config directory" with the file-system error as its cause. Safe from any thread.
Result<std::filesystem::path> config_dir();

// `config_dir()` joined with "watch.json"; its errors pass through unchanged.
Result<std::filesystem::path> watch_config_path();

// The base folder config_dir() would use, without creating anything; empty when no home
// folder can be found.
std::filesystem::path config_root();

}  // namespace korvane
