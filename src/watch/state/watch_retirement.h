#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/threads.h"
#include "watch/state/watch_state.h"

namespace korvane {

// Takes the active watch out of its slot and retires it; true when one was running.
bool stop_active_watch(WatchState& state);

// Tells the watch to stop, parks its worker in the retired list and releases the rest.
// Nothing for no watch. Never waits.
void retire_watch(WatchState& state, std::optional<ActiveWatch> watch);

// Releases a watch record: sets its stop flag, stops its file-system watcher, drops the
// work sender (closing the worker's channel) and detaches a worker still attached.
void drop_active_watch(ActiveWatch watch);

// The whole retired list, leaving it empty.
std::vector<std::unique_ptr<platform::WorkerThread>> take_retired_workers(WatchState& state);

inline constexpr std::chrono::milliseconds kWatchStopWait = std::chrono::seconds(10);

// Stops the active watch and waits, looking every 20 ms, until every retired worker has
// ended or `limit` has passed on the monotonic clock. The handles are then let go (threads
// still running are detached). True when every worker had ended.
bool stop_watch_and_wait(WatchState& state, std::chrono::milliseconds limit = kWatchStopWait);

}  // namespace korvane
