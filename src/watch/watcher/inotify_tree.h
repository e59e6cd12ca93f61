#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "watch/watcher/inotify_records.h"
#include "watch/watcher/watcher_message.h"

namespace korvane {

// Deepest sub-folder level a recursive watch covers (the watched folder is level 0), the
// same depth a scan reaches.
inline constexpr int kMaxWatchDepth = 64;

// The system calls the tree makes, so tests can drive it with crafted records.
class InotifyCalls {
 public:
  virtual ~InotifyCalls() = default;
  // The watch descriptor, or minus the errno of the failure.
  virtual int add_watch(const std::filesystem::path& path, std::uint32_t mask) = 0;
  virtual void remove_watch(int wd) = 0;
  // Names of the real sub-folders of a folder (links excluded); empty when it cannot be read.
  virtual std::vector<std::string> subfolders(const std::filesystem::path& path) = 0;
};

// The watches of one watched folder and what their records mean: the folder itself as
// configured (links followed) and, for a recursive watch, every real sub-folder down to
// kMaxWatchDepth, added and dropped as folders appear, go or move. Paths of messages are
// built from the configured folder. When the folder itself is deleted, moved away or
// unmounted every watch is dropped and Rescan then Rearm are sent; nothing follows.
class InotifyTree {
 public:
  using Send = std::function<void(WatcherMessage)>;

  InotifyTree(std::filesystem::path root, bool recursive, InotifyCalls& calls, Send send);

  // Watches the folder (and its sub-folders): 0, or the errno of watching the folder itself.
  // A sub-folder that cannot be watched is left to the worker's rescans.
  int start();
  // The records of one read, in order.
  void handle(const std::vector<InotifyRecord>& records);

  bool root_lost() const { return root_lost_; }
  std::size_t watch_count() const { return watches_.size(); }
  // The folder a watch descriptor stands for (tests).
  std::optional<std::filesystem::path> path_of(int wd) const;

 private:
  struct Watched {
    std::filesystem::path path;
    int depth = 0;
  };

  void handle_one(const InotifyRecord& record);
  void add_subtree(const std::filesystem::path& path, int depth);
  void rename_subtree(const std::filesystem::path& from, const std::filesystem::path& to, int depth);
  void drop_subtree(const std::filesystem::path& folder);
  void lose_root();

  std::filesystem::path root_;
  bool recursive_;
  InotifyCalls& calls_;
  Send send_;
  int root_wd_ = -1;
  bool root_lost_ = false;
  bool told_no_space_ = false;
  std::unordered_map<int, Watched> watches_;
  // Folders moved out of a watched folder in this read, by rename cookie, until their other
  // half shows where they went.
  std::unordered_map<std::uint32_t, std::filesystem::path> moved_out_;
};

}  // namespace korvane
