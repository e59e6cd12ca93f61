#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/threads.h"
#include "watch/records/watch_config.h"
#include "watch/state/shared_watch_status.h"
#include "watch/state/watch_status.h"
#include "watch/watcher/watcher_slot.h"
#include "watch/watcher/work_channel.h"

namespace korvane {

using WorkerHandle = std::unique_ptr<platform::JoinableThread>;

// The running watch as the active slot holds it. Move-only; letting it go releases it as
// drop_active_watch does (the watcher stops, a worker handle still held is detached).
struct ActiveWatch {
  WorkSender work_sender;
  WatchConfig config;  // as accepted: folders untrimmed, a daily time as "HH:MM"
  std::shared_ptr<SharedWatchStatus> status;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<WatcherSlot> watcher_slot;
  WorkerHandle worker;
  bool restored = false;

  ActiveWatch() = default;
  ActiveWatch(ActiveWatch&&) noexcept = default;
  ActiveWatch& operator=(ActiveWatch&&) noexcept;
  ~ActiveWatch();

  // Raises the stop flag, stops the watcher, detaches a worker still held; idempotent.
  void release();
};

// The application's one watch: the active slot and the workers of stopped watches that may
// still be finishing. The two locks are never held together.
class WatchState {
 public:
  std::mutex active_mutex;
  std::optional<ActiveWatch> active;
  std::mutex retired_mutex;
  std::vector<WorkerHandle> retired;
};

// Takes the running watch out of the slot and retires it; true when one was running.
bool stop_active_watch(WatchState& state);
// Stops a watch: its stop flag, its worker's handle into the retired list, then the release.
void retire_watch(WatchState& state, std::optional<ActiveWatch> watch);
void drop_active_watch(ActiveWatch watch);
// The whole retired list, leaving it empty.
std::vector<WorkerHandle> take_retired_workers(WatchState& state);
// Stops the running watch and waits (checking every 20 ms) until every retired worker has
// finished or the limit has passed; true when all finished. The handles are then let go.
bool stop_watch_and_wait(WatchState& state, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The status of the running watch, or none.
std::optional<WatchStatus> snapshot_watch_status(WatchState& state);
// False when there is no state or no running watch.
bool is_watch_active(WatchState* state);

}  // namespace korvane
