#include "watch/persist/config_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace korvane {
namespace {

std::filesystem::path home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return {};
  }
  return found->pw_dir;
}

}  // namespace

std::filesystem::path config_root() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  std::filesystem::path home = home_folder();
  if (home.empty()) return {};
  return home / ".config";
}

Result<std::filesystem::path> config_dir() {
  std::filesystem::path root = config_root();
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
