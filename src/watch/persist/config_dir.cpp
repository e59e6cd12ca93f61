/*
 * Finds the settings folder and creates it on demand; the path of watch.json is built on that, so
 * asking for it creates the folder too.
 */
#include "watch/persist/config_dir.h"

#include <system_error>

#include "platform/user_folders.h"

namespace korvane {

std::filesystem::path config_root() { return platform::xdg_base_folder("XDG_CONFIG_HOME", ".config"); }

Result<std::filesystem::path> config_dir() {
  std::filesystem::path root = config_root();
  // Joined to an empty root, the folder name would be a relative path and the folder would appear
  // in the working directory.
  if (root.empty()) return AppError::message("Failed to get config directory");
  std::filesystem::path folder = root / "Korvane";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return AppError::io(IoError::from_errno(error.value())).with_context("Failed to create config directory");
  }
  return folder;
}

Result<std::filesystem::path> watch_config_path() {
  KV_ASSIGN_OR_RETURN(folder, config_dir());
  return folder / "watch.json";
}

}  // namespace korvane
