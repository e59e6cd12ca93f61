#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "converter/runner/cancel_check.h"

namespace korvane {

// Reports the run's status to the user: true when it is now paused, false when it runs again.
using PauseStatusFn = std::function<void(bool paused)>;

// The gate every job of a run passes before it starts work. While the run is paused, arriving
// jobs wait; once no admitted job is left the paused status is reported once, and the first
// job admitted after the pause reports the running status once. One gate per run.
class PauseGate {
 public:
  PauseGate(PauseCheck is_paused, CancelCheck is_cancelled, PauseStatusFn report);
  PauseGate(const PauseGate&) = delete;
  PauseGate& operator=(const PauseGate&) = delete;

  // Blocks while the run is paused. False (nothing counted) when cancellation is requested;
  // true when the caller now counts as an active job.
  bool enter();
  // The caller is no longer an active job (never below 0).
  void leave();

  bool is_paused() const { return is_paused_(); }
  bool is_cancelled() const { return is_cancelled_(); }
  std::uint64_t active_jobs() const;

  // How long a waiting job sleeps between two looks at the pause flag.
  static constexpr std::chrono::milliseconds kPollInterval{25};

 private:
  PauseCheck is_paused_;
  CancelCheck is_cancelled_;
  PauseStatusFn report_;
  mutable std::mutex mutex_;
  std::uint64_t active_jobs_ = 0;
  bool paused_reported_ = false;
};

bool enter_pause_gate(PauseGate& gate);
void leave_pause_gate(PauseGate& gate);

}  // namespace korvane
