/*
 * Reads the running watch while active_mutex is held, so the watch cannot be taken from its slot,
 * and its configuration released, halfway through the copy.
 */
#include "watch/state/watch_status_snapshot.h"

namespace korvane {

std::optional<WatchStatus> snapshot_watch_status(WatchState& state) {
  std::lock_guard lock(state.active_mutex);
  if (!state.active || !state.active->status) return std::nullopt;
  return make_watch_status(state.active->config, *state.active->status, state.active->restored);
}

bool is_watch_active(WatchState* state) { return state != nullptr && state->has_active_watch(); }

}  // namespace korvane
