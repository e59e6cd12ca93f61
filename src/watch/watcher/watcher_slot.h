#pragma once

#include <memory>
#include <mutex>

#include "watch/watcher/file_watcher.h"

namespace korvane {

// The file-system watcher of a live watch, shared by the watch's record and its worker
// (which re-arms it). Taking the watcher out and letting it go stops its events.
struct WatcherSlot {
  std::mutex mutex;
  std::unique_ptr<FileWatcher> watcher;
};

}  // namespace korvane
