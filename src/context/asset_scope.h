#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "platform/outcome.h"

namespace korvane {

// The local files the page may load through asset URLs: everything below a scope folder
// except names beginning with "." under it, plus single files added at run time. Only
// regular files with a picture extension are ever served (see open_asset_file). Safe from
// any thread: one lock guards the added files and the listeners.
class AssetScope {
 public:
  // Folders that do not exist are left out; the others are kept resolved.
  explicit AssetScope(const std::vector<std::filesystem::path>& folders);
  AssetScope(const AssetScope&) = delete;
  AssetScope& operator=(const AssetScope&) = delete;

  const std::vector<std::filesystem::path>& folders() const { return folders_; }

  // Adds an entry matching exactly this file (its resolved target when it exists) and tells
  // the listeners. Fails for a path that is not absolute.
  platform::Outcome allow_file(const std::filesystem::path& path);

  // Whether a resolved file path is inside the scope.
  bool contains(const std::filesystem::path& resolved) const;

  // Called with each path added by allow_file, on the thread that added it.
  void add_listener(std::function<void(const std::filesystem::path&)> listener);

 private:
  std::vector<std::filesystem::path> folders_;
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> files_;
  std::vector<std::function<void(const std::filesystem::path&)>> listeners_;
};

// The scope folders of the page, in order: home, Documents, Downloads, Pictures, Desktop,
// the application's data folder and the temporary folder (missing user folders skipped).
std::vector<std::filesystem::path> default_asset_scope_folders();

// An asset file opened for serving.
struct OpenedAsset {
  platform::UniqueFd fd;
  std::uint64_t size = 0;
  std::string_view content_type;
};

// The path an asset URL names: the part after "asset://localhost/" percent-decoded, which
// must give an absolute path without NUL bytes; nothing otherwise.
std::optional<std::filesystem::path> asset_url_path(std::string_view encoded);

// Opens the file an asset URL names when it may be served: a regular file (opened without
// blocking, checked on the descriptor) whose resolved target has a supported picture
// extension and lies inside the scope. Nothing otherwise (the request is refused).
std::optional<OpenedAsset> open_asset_file(const AssetScope& scope, std::string_view encoded_path);

}  // namespace korvane
