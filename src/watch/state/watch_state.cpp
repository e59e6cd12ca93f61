/*
 * Tests the active slot under its lock; the answer can be outdated once the lock is released.
 */
#include "watch/state/watch_state.h"

namespace korvane {

bool WatchState::has_active_watch() {
  std::lock_guard lock(active_mutex);
  return active.has_value();
}

}  // namespace korvane
