#pragma once

#include <optional>

#include "watch/state/watch_state.h"
#include "watch/state/watch_status.h"

namespace korvane {

// The status of the running watch, read under the active slot's lock; none when no folder
// is watched.
std::optional<WatchStatus> snapshot_watch_status(WatchState& state);

// False when the state is not registered (null) or no folder is watched.
bool is_watch_active(WatchState* state);

}  // namespace korvane
