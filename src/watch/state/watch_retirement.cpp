/*
 * Takes a watch out of service in steps: the slot is emptied, the stop flag raised, the worker's
 * handle parked in the retired list, and the watcher and channel released. Of these functions,
 * only stop_watch_and_wait waits for workers to end.
 */
#include "watch/state/watch_retirement.h"

#include <thread>
#include <utility>

namespace korvane {

bool stop_active_watch(WatchState& state) {
  std::optional<ActiveWatch> taken;
  {
    std::lock_guard lock(state.active_mutex);
    // Only the swap happens under the lock. Stopping the watcher may take time, and active_mutex
    // would block status readers meanwhile.
    taken.swap(state.active);
  }
  const bool was_running = taken.has_value();
  retire_watch(state, std::move(taken));
  return was_running;
}

void retire_watch(WatchState& state, std::optional<ActiveWatch> watch) {
  if (!watch) return;
  if (watch->stop) watch->stop->store(true);
  // Moved out first, so drop_active_watch finds no worker to detach and the handle can still be
  // asked whether its thread has finished.
  if (auto worker = std::move(watch->worker)) {
    std::lock_guard lock(state.retired_mutex);
    state.retired.push_back(std::move(worker));
  }
  drop_active_watch(std::move(*watch));
}

void drop_active_watch(ActiveWatch watch) {
  if (watch.stop) watch.stop->store(true);
  if (watch.watcher_slot) {
    // Declared outside the inner block so the watcher is destroyed after the slot's lock is
    // released.
    std::unique_ptr<FolderWatcher> watcher;
    {
      std::lock_guard lock(watch.watcher_slot->mutex);
      watcher = std::move(watch.watcher_slot->watcher);
      if (watcher) watcher->stop();
    }
  }
  watch.config = WatchConfig{};
  watch.status.reset();
  watch.stop.reset();
  watch.watcher_slot.reset();
  // Comes after the watcher has stopped, so no file event is still being sent when this end of the
  // channel goes.
  watch.work_sender.reset();
  if (watch.worker) watch.worker->detach();
}

std::vector<std::unique_ptr<platform::WorkerThread>> take_retired_workers(WatchState& state) {
  std::lock_guard lock(state.retired_mutex);
  return std::exchange(state.retired, {});
}

bool stop_watch_and_wait(WatchState& state, std::chrono::milliseconds limit) {
  stop_active_watch(state);
  // The handles go away on return: threads still running are detached, never joined.
  auto workers = take_retired_workers(state);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool all_ended = true;
    for (const auto& worker : workers) {
      if (worker && !worker->finished()) {
        all_ended = false;
        break;
      }
    }
    if (all_ended) return true;
    // Tested after the workers, so a limit of zero still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace korvane
