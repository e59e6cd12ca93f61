#pragma once

#include <memory>
#include <string>
#include <variant>

#include "watch/watcher/work_channel.h"

namespace korvane {

// A running file-system watcher: inotify on a thread of its own, forwarding what it sees to
// the worker as WatcherMessage values. Releasing it stops the thread and waits for it; no
// message is sent afterwards.
class FileWatcher {
 public:
  virtual ~FileWatcher() = default;
};

using FileWatcherStart = std::variant<std::unique_ptr<FileWatcher>, std::string>;

// Starts watching a folder (the text as given; links followed), and its sub-folders when
// recursive. Fails with "Failed to start watching {folder}: {error}" when the folder itself
// cannot be watched.
FileWatcherStart start_file_watcher(const std::string& folder, bool recursive, WorkSender sender);

}  // namespace korvane
