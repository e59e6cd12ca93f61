/*
 * Turns the records of each inotify read into worker messages while keeping a map from watch
 * descriptor to folder path and depth in step with the disk. start() fills the map, and handle()
 * looks records up in it and brings it up to date before it sends the message for a folder that
 * appeared or moved. A folder moved away waits under its rename cookie until the end of the same
 * read, when it has either been renamed in the map or is dropped. Losing the root empties the map
 * and ends all handling.
 */
#include "watch/watcher/inotify_tree.h"

#include <sys/inotify.h>

#include <cerrno>
#include <string_view>

#include "converter/errors/app_error.h"
#include "platform/log.h"

namespace korvane {
namespace {

constexpr std::uint32_t kEntryEvents =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;
// Only the root asks for its own deletion or move, since no watched parent would report them. It
// lacks IN_DONT_FOLLOW, so a root that is a link is followed.
constexpr std::uint32_t kRootMask = kEntryEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// With both flags a link put in a sub-folder's place after the listing is refused instead of
// followed.
constexpr std::uint32_t kSubfolderMask = kEntryEvents | IN_ONLYDIR | IN_DONT_FOLLOW;

// Whether `path` is `folder` or lies below it, comparing whole names.
bool is_at_or_below(const std::string& path, const std::string& folder) {
  if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  // With folder "/w/a", the path "/w/a/x" passes because index 4 holds a slash, while "/w/ab" has
  // a 'b' there and fails. The last test covers a folder text that itself ends in a slash, such as
  // "/".
  return path.size() == folder.size() || path[folder.size()] == '/' || (!folder.empty() && folder.back() == '/');
}

}  // namespace

InotifyTree::InotifyTree(std::filesystem::path root, bool recursive, InotifyCalls& calls, Send send)
    : root_(std::move(root)), recursive_(recursive), calls_(calls), send_(std::move(send)) {}

int InotifyTree::start() {
  const int wd = calls_.add_watch(root_, kRootMask);
  if (wd < 0) return -wd;
  root_wd_ = wd;
  watches_[wd] = Watched{root_, 0};
  if (recursive_) {
    // The root is watched before it is listed, so a folder created in between is either listed or
    // reported. The other order could miss it.
    for (const std::string& name : calls_.subfolders(root_)) add_subtree(root_ / name, 1);
  }
  return 0;
}

std::optional<std::filesystem::path> InotifyTree::path_of(int wd) const {
  const auto it = watches_.find(wd);
  if (it == watches_.end()) return std::nullopt;
  return it->second.path;
}

void InotifyTree::handle(const std::vector<InotifyRecord>& records) {
  for (const InotifyRecord& record : records) {
    if (root_lost_) return;
    handle_one(record);
  }
  // Folders whose rename had no second half in this read left the watched tree.
  for (const auto& [cookie, folder] : moved_out_) drop_subtree(folder);
  // Cookies are paired within one read only. If the second half comes in the next read, the folder
  // is watched afresh as a new one.
  moved_out_.clear();
}

void InotifyTree::handle_one(const InotifyRecord& record) {
  // Tested before the lookup because an overflow record carries descriptor -1, which is in no map
  // entry.
  if ((record.mask & IN_Q_OVERFLOW) != 0) {
    send_(WatcherMessage::rescan());
    return;
  }
  const auto it = watches_.find(record.wd);
  // Records queued before a watch was removed can still arrive afterwards and are passed over.
  if (it == watches_.end()) return;
  if (record.wd == root_wd_ && (record.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) != 0) {
    lose_root();
    return;
  }
  if ((record.mask & IN_IGNORED) != 0) {
    // The kernel has already removed this watch, so only the map entry is left to erase.
    watches_.erase(it);
    return;
  }
  if ((record.mask & IN_UNMOUNT) != 0) {
    send_(WatcherMessage::rescan());
    return;
  }
  if (record.name.empty()) return;  // about a sub-folder itself: its parent reports it too
  // Path and depth are taken out now, because the calls below change the map and may invalidate
  // the iterator.
  const std::filesystem::path path = it->second.path / record.name;
  const int depth = it->second.depth + 1;
  if (recursive_ && (record.mask & IN_ISDIR) != 0) {
    if ((record.mask & IN_MOVED_FROM) != 0) moved_out_[record.cookie] = path;
    // A folder moved below the depth limit fails this test, so it stays in moved_out_ and its
    // watches are dropped at the end of the read.
    if ((record.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && depth <= kMaxWatchDepth) {
      if (const auto moved = moved_out_.find(record.cookie);
          (record.mask & IN_MOVED_TO) != 0 && record.cookie != 0 && moved != moved_out_.end()) {
        // Watches follow the folder through a rename, so the descriptors stay good and only the
        // stored paths and depths need changing.
        rename_subtree(moved->second, path, depth);
        moved_out_.erase(moved);
      }
      // Also runs after a rename: inotify returns the same descriptor for a folder already
      // watched, so known entries are just rewritten and sub-folders without a watch gain one.
      add_subtree(path, depth);
    }
  }
  switch (inotify_action(record.mask)) {
    case InotifyAction::Changed:
      send_(WatcherMessage::changed(path));
      break;
    case InotifyAction::Removed:
      send_(WatcherMessage::removed(path));
      break;
    case InotifyAction::Rescan:
      send_(WatcherMessage::rescan());
      break;
    case InotifyAction::None:
      break;
  }
}

void InotifyTree::add_subtree(const std::filesystem::path& path, int depth) {
  const int wd = calls_.add_watch(path, kSubfolderMask);
  if (wd < 0) {
    // ENOSPC means the limit on watches is reached. It would repeat for many folders, so it is
    // logged once per tree.
    if (-wd == ENOSPC && !told_no_space_) {
      told_no_space_ = true;
      log::logger("korvane_lib::watch::commands")
          ->warn("Couldn't watch the folder {}: {}; its files are found by rescans", path_plain_text(path.native()),
                 IoError::from_errno(-wd).text());
    }
    return;
  }
  if (wd == root_wd_) return;  // a link or bind mount back to the watched folder
  watches_[wd] = Watched{path, depth};
  if (depth >= kMaxWatchDepth) return;
  for (const std::string& name : calls_.subfolders(path)) add_subtree(path / name, depth + 1);
}

void InotifyTree::rename_subtree(const std::filesystem::path& from, const std::filesystem::path& to, int depth) {
  const std::string& old_prefix = from.native();
  int old_depth = -1;
  for (const auto& [wd, watched] : watches_) {
    if (watched.path.native() == old_prefix) old_depth = watched.depth;
  }
  // The moved folder had no watch, so there are no entries to rewrite; add_subtree then starts
  // from nothing.
  if (old_depth < 0) return;
  std::vector<int> too_deep;
  for (auto& [wd, watched] : watches_) {
    if (wd == root_wd_ || !is_at_or_below(watched.path.native(), old_prefix)) continue;
    // Moving "/w/a" to "/w/b/c" turns "/w/a/x" into "/w/b/c" plus "/x". Its depth goes from 2 to
    // 3, as the folder itself went from 1 to 2.
    watched.path = std::filesystem::path(to.native() + watched.path.native().substr(old_prefix.size()));
    watched.depth += depth - old_depth;
    if (watched.depth > kMaxWatchDepth) too_deep.push_back(wd);
  }
  // Removed in a second pass, since erasing inside the loop above would invalidate its iterator.
  for (const int wd : too_deep) {
    calls_.remove_watch(wd);
    watches_.erase(wd);
  }
}

void InotifyTree::drop_subtree(const std::filesystem::path& folder) {
  std::vector<int> gone;
  for (const auto& [wd, watched] : watches_) {
    if (wd != root_wd_ && is_at_or_below(watched.path.native(), folder.native())) gone.push_back(wd);
  }
  for (const int wd : gone) {
    calls_.remove_watch(wd);
    watches_.erase(wd);
  }
}

void InotifyTree::lose_root() {
  for (const auto& [wd, watched] : watches_) calls_.remove_watch(wd);
  watches_.clear();
  moved_out_.clear();
  // Set before the messages go out, so root_lost() is already true for a receiver that asks while
  // handling them.
  root_lost_ = true;
  send_(WatcherMessage::rescan());
  send_(WatcherMessage::rearm());
}

}  // namespace korvane
