/*
 * Works out per-user folders from environment variables, with the home or temporary folder as
 * fallback. An empty path means "not known" and is handed up as it is. Only private_folder creates
 * anything.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <glib.h>

namespace korvane::platform {
namespace fs = std::filesystem;

fs::path home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when there is no fixed limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives return value 0 and a null found, so both are checked.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return {};
  }
  return found->pw_dir;
}

fs::path xdg_base_folder(const char* variable, std::string_view fallback_under_home) {
  const char* value = std::getenv(variable);
  // A relative value counts as unset: XDG_CACHE_HOME=cache still leads to .cache under home.
  if (value != nullptr && value[0] == '/') return value;
  const fs::path home = home_folder();
  if (home.empty()) return {};
  return home / fallback_under_home;
}

fs::path app_data_folder() {
  const fs::path base = xdg_base_folder("XDG_DATA_HOME", ".local/share");
  // Joining the name to an empty base would give a path relative to the current folder.
  return base.empty() ? base : base / kAppIdentifier;
}

fs::path app_cache_folder() {
  const fs::path base = xdg_base_folder("XDG_CACHE_HOME", ".cache");
  return base.empty() ? base : base / kAppIdentifier;
}

fs::path log_folder() {
  const fs::path base = xdg_base_folder("XDG_STATE_HOME", ".local/state");
  return base.empty() ? base : base / "Korvane";
}

fs::path temporary_folder() { return g_get_tmp_dir(); }

fs::path private_folder(const fs::path& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Someone else may have made the name first: use it only when it is ours and closed.
  struct stat info {};
  // lstat does not follow a link, so a link to a folder fails S_ISDIR. Mode 0750 is refused too,
  // as 0750 & 077 is 050.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 077) != 0) {
    return {};
  }
  return folder;
}

fs::path runtime_folder() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (value != nullptr && value[0] == '/') return value;
  return private_folder(temporary_folder() / ("korvane-" + std::to_string(getuid())));
}

fs::path app_runtime_folder() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  // Only the subfolder is created and checked here; the fallback below has already been through
  // private_folder.
  if (value != nullptr && value[0] == '/') return private_folder(fs::path(value) / "korvane");
  return runtime_folder();
}

}  // namespace korvane::platform
