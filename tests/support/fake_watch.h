#pragma once

// Puts a watch into the active slot of a WatchState without starting a worker, so the tray
// and background logic can be tested against the state a running watch leaves.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "watch/state/watch_state.h"

namespace korvane::test {

inline void install_fake_watch(WatchState& state, const std::string& folder, std::uint64_t processed = 0,
                               bool paused = false) {
  ActiveWatch watch;
  watch.config.watchDir = folder;
  watch.config.outputDir = folder + "-out";
  watch.status = std::make_shared<SharedWatchStatus>();
  watch.status->processed.store(processed);
  if (paused) watch.status->set_paused_reason("Paused by the test");
  std::lock_guard lock(state.active_mutex);
  state.active = std::move(watch);
}

inline void set_fake_watch_count(WatchState& state, std::uint64_t processed) {
  std::lock_guard lock(state.active_mutex);
  if (state.active) state.active->status->processed.store(processed);
}

}  // namespace korvane::test
