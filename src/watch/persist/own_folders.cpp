/*
 * Gathers the folders from two bases, the config root and the application-data folder, and leaves
 * out what belongs to a base that is unknown.
 */
#include "watch/persist/own_folders.h"

#include "platform/user_folders.h"
#include "watch/persist/config_dir.h"

namespace korvane {

std::vector<std::filesystem::path> own_settings_folders() {
  std::vector<std::filesystem::path> folders;
  // An empty root would add relative paths to the list.
  if (const std::filesystem::path root = config_root(); !root.empty()) {
    folders.push_back(root / "Korvane");
    folders.push_back(root / "RaveloStudio" / "Korvane");
  }
  if (std::filesystem::path data = platform::app_data_folder(); !data.empty()) folders.push_back(std::move(data));
  return folders;
}

}  // namespace korvane
