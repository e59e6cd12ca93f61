#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "watch/records/watch_config.h"
#include "watch/state/shared_watch_status.h"

namespace korvane {

// The file-system watcher of a live schedule as the watch holds it.
class FolderWatcher {
 public:
  virtual ~FolderWatcher() = default;
  // Ends the event stream: afterwards no event reaches the worker.
  virtual void stop() = 0;
};

// The shared, lock-guarded place of a watch's file-system watcher; empty for schedules
// that need none.
struct WatcherSlot {
  std::mutex mutex;
  std::unique_ptr<FolderWatcher> watcher;
};

// The sending end of the worker's message channel as the watch holds it (the channel's
// own sender, WorkChannelSender). Releasing the last sender closes the channel, which also
// ends the worker.
class WorkSender {
 public:
  virtual ~WorkSender() = default;
};

// The running watch: everything that belongs to it while it is in the active slot.
struct ActiveWatch {
  std::unique_ptr<WorkSender> work_sender;
  WatchConfig config;  // as start accepted it
  std::shared_ptr<SharedWatchStatus> status;
  // Set once when the watch stops, never cleared; the worker leaves its loop on it.
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<WatcherSlot> watcher_slot = std::make_shared<WatcherSlot>();
  std::unique_ptr<platform::WorkerThread> worker;
  bool restored = false;  // started by the restore at start-up
};

// The managed watch state: at most one active watch, and the worker threads of stopped
// watches that may still be finishing. The two locks are never held together.
class WatchState {
 public:
  WatchState() = default;
  WatchState(const WatchState&) = delete;
  WatchState& operator=(const WatchState&) = delete;

  std::mutex active_mutex;
  std::optional<ActiveWatch> active;

  std::mutex retired_mutex;
  std::vector<std::unique_ptr<platform::WorkerThread>> retired;

  // Whether a watch is in the active slot at this moment.
  bool has_active_watch();
};

}  // namespace korvane
