/*
 * Decides which local files may be served to the page and opens them. A request passes from the
 * percent-encoded URL to a path, then to an open descriptor, and from there to the path the kernel
 * reports for it; extension and scope are judged on that last path. Scope folders and added files
 * are stored resolved as well, so that both sides of a comparison have the same form. The folder
 * list is fixed at construction, while added files and listeners change under the lock.
 */
#include "context/asset_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <system_error>
#include <utility>

#include <glib.h>

#include "context/page_assets.h"
#include "converter/output/file_kinds.h"
#include "platform/path_below.h"
#include "platform/user_folders.h"

namespace korvane {
namespace fs = std::filesystem;

namespace {

// canonical fails for a path that does not exist, in which case only "." and ".." parts are tidied
// and symbolic links stay as they are.
fs::path resolved_or_normal(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  return error ? path.lexically_normal() : resolved;
}

// Whether `path` lies strictly below `folder` with no component below it that starts with ".".
bool visible_below(const fs::path& path, const fs::path& folder) {
  const std::optional<fs::path::iterator> below = platform::part_below_folder(path, folder);
  if (!below || *below == path.end()) return false;
  // Only parts below the folder are tested. With the folder /home/u, .cache/a.png is refused, but
  // a scope folder that itself lies under a hidden directory still admits its visible files.
  for (auto it = *below; it != path.end(); ++it) {
    const std::string& name = it->native();
    if (name.empty() || name.front() == '.') return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path behind an open descriptor, as the kernel resolved it.
std::optional<fs::path> descriptor_path(int fd) {
  std::array<char, PATH_MAX + 1> buffer{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size() - 1);
  // readlink cuts a long target without an error, so a completely filled buffer is treated as a
  // failure and not as a path.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() - 1) return std::nullopt;
  return fs::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

}  // namespace

AssetScope::AssetScope(const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    if (folder.empty()) continue;
    std::error_code error;
    fs::path resolved = fs::canonical(folder, error);
    if (error || !fs::is_directory(resolved, error)) continue;
    bool seen = false;
    // Compared after resolving, so two links to the same directory are kept as one folder.
    for (const fs::path& kept : folders_) seen = seen || kept == resolved;
    if (!seen) folders_.push_back(std::move(resolved));
  }
}

platform::Outcome AssetScope::allow_file(const fs::path& path) {
  if (!path.is_absolute()) return platform::Outcome::failure("the path is not absolute");
  const fs::path entry = resolved_or_normal(path);
  std::vector<std::function<void(const fs::path&)>> listeners;
  {
    std::lock_guard lock(mutex_);
    files_.insert(entry);
    // Listeners are copied and called after the lock is released, so a listener may itself call
    // allow_file, contains or add_listener without a deadlock.
    listeners = listeners_;
  }
  // Listeners get the path as it was passed in, not the resolved entry that was stored.
  for (const auto& listener : listeners) listener(path);
  return platform::Outcome::success();
}

bool AssetScope::contains(const fs::path& resolved) const {
  {
    std::lock_guard lock(mutex_);
    if (files_.count(resolved) != 0) return true;
  }
  // Needs no lock, since folders_ does not change after the constructor.
  for (const fs::path& folder : folders_) {
    if (visible_below(resolved, folder)) return true;
  }
  return false;
}

void AssetScope::add_listener(std::function<void(const fs::path&)> listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

std::vector<fs::path> default_asset_scope_folders() {
  std::vector<fs::path> folders;
  const fs::path home = platform::home_folder();
  if (!home.empty()) folders.push_back(home);
  for (GUserDirectory kind : {G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DOWNLOAD, G_USER_DIRECTORY_PICTURES,
                              G_USER_DIRECTORY_DESKTOP}) {
    const char* folder = g_get_user_special_dir(kind);
    // GLib returns null for a folder that is not configured; relative values are skipped too.
    if (folder != nullptr && folder[0] == '/') folders.emplace_back(folder);
  }
  const fs::path data = platform::app_data_folder();
  if (!data.empty()) folders.push_back(data);
  folders.push_back(platform::temporary_folder());
  return folders;
}

std::optional<fs::path> asset_url_path(std::string_view encoded) {
  std::string decoded;
  decoded.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '%') {
      // Both hex digits must be present: "%41" becomes 4 * 16 + 1 = 65, the letter A, while a
      // trailing "%4" is refused.
      if (i + 2 >= encoded.size()) return std::nullopt;
      const int high = hex_value(encoded[i + 1]);
      const int low = hex_value(encoded[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Covers raw and decoded NUL bytes alike; one inside the path would end the C string given to
    // open early, so a different file would be named.
    if (c == '\0') return std::nullopt;
    decoded.push_back(c);
  }
  if (decoded.empty() || decoded.front() != '/') return std::nullopt;
  return fs::path(decoded);
}

std::optional<OpenedAsset> open_asset_file(const AssetScope& scope, std::string_view encoded_path) {
  const std::optional<fs::path> path = asset_url_path(encoded_path);
  if (!path) return std::nullopt;
  // Non-blocking, so a FIFO or a device named like a picture cannot stall the caller; the
  // checks below run on what was actually opened.
  platform::UniqueFd fd(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return std::nullopt;
  struct stat info {};
  // Asks the descriptor and not the path, so the answer holds for the opened file even if the name
  // is replaced meanwhile.
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const std::optional<fs::path> resolved = descriptor_path(fd.get());
  if (!resolved) return std::nullopt;
  // A link named a.png that points to a text file is refused, because the extension is taken from
  // the target.
  if (!is_supported_image_extension(file_name_extension(resolved->filename().native()))) return std::nullopt;
  if (!scope.contains(*resolved)) return std::nullopt;
  OpenedAsset opened;
  // Ownership passes to the result only here; on the earlier returns the descriptor is closed by
  // its wrapper.
  opened.fd = std::move(fd);
  opened.size = static_cast<std::uint64_t>(info.st_size);
  opened.content_type = content_type_for(resolved->native());
  return opened;
}

}  // namespace korvane
