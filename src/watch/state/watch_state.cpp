#include "watch/state/watch_state.h"

#include <thread>
#include <utility>

namespace korvane {

ActiveWatch& ActiveWatch::operator=(ActiveWatch&& other) noexcept {
  if (this != &other) {
    release();
    work_sender = std::move(other.work_sender);
    config = std::move(other.config);
    status = std::move(other.status);
    stop = std::move(other.stop);
    watcher_slot = std::move(other.watcher_slot);
    worker = std::move(other.worker);
    restored = other.restored;
  }
  return *this;
}

ActiveWatch::~ActiveWatch() { release(); }

void ActiveWatch::release() {
  if (stop) stop->store(true);
  if (watcher_slot) {
    std::lock_guard lock(watcher_slot->mutex);
    watcher_slot->watcher.reset();  // waits for the watcher's thread: no event after this
  }
  status.reset();
  stop.reset();
  watcher_slot.reset();
  work_sender.reset();
  if (worker) {
    worker->detach();
    worker.reset();
  }
}

bool stop_active_watch(WatchState& state) {
  std::optional<ActiveWatch> taken;
  {
    std::lock_guard lock(state.active_mutex);
    taken = std::move(state.active);
    state.active.reset();
  }
  const bool was_running = taken.has_value();
  retire_watch(state, std::move(taken));
  return was_running;
}

void retire_watch(WatchState& state, std::optional<ActiveWatch> watch) {
  if (!watch) return;
  if (watch->stop) watch->stop->store(true);
  if (watch->worker) {
    std::lock_guard lock(state.retired_mutex);
    state.retired.push_back(std::move(watch->worker));
  }
  drop_active_watch(std::move(*watch));
}

void drop_active_watch(ActiveWatch watch) { watch.release(); }

std::vector<WorkerHandle> take_retired_workers(WatchState& state) {
  std::lock_guard lock(state.retired_mutex);
  return std::exchange(state.retired, {});
}

bool stop_watch_and_wait(WatchState& state, std::chrono::milliseconds limit) {
  stop_active_watch(state);
  std::vector<WorkerHandle> workers = take_retired_workers(state);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool all_finished = true;
  for (std::size_t i = 0; i < workers.size();) {
    if (!workers[i] || workers[i]->finished()) {
      ++i;
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      all_finished = false;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    i = 0;
  }
  for (WorkerHandle& worker : workers) {
    if (!worker) continue;
    if (worker->finished()) {
      worker->join();  // a moment at most: the body has returned
    } else {
      worker->detach();
    }
  }
  return all_finished;
}

std::optional<WatchStatus> snapshot_watch_status(WatchState& state) {
  std::lock_guard lock(state.active_mutex);
  if (!state.active) return std::nullopt;
  return make_watch_status(state.active->config, *state.active->status, state.active->restored);
}

bool is_watch_active(WatchState* state) {
  if (state == nullptr) return false;
  std::lock_guard lock(state->active_mutex);
  return state->active.has_value();
}

}  // namespace korvane
