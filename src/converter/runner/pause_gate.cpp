#include "converter/runner/pause_gate.h"

#include <thread>
#include <utility>

namespace korvane {

PauseGate::PauseGate(PauseCheck is_paused, CancelCheck is_cancelled, PauseStatusFn report)
    : is_paused_(std::move(is_paused)), is_cancelled_(std::move(is_cancelled)), report_(std::move(report)) {}

bool PauseGate::enter() {
  if (is_cancelled_()) return false;
  for (;;) {
    {
      // Reports are made under the gate's mutex so pause and resume never interleave.
      std::lock_guard lock(mutex_);
      if (!is_paused_()) {
        if (paused_reported_) {
          paused_reported_ = false;
          if (report_) report_(false);
        }
        ++active_jobs_;
        return true;
      }
      // Only once the last active job has left, so no final report of a running job can
      // overwrite the paused status.
      if (active_jobs_ == 0 && !paused_reported_) {
        paused_reported_ = true;
        if (report_) report_(true);
      }
    }
    std::this_thread::sleep_for(kPollInterval);
    if (is_cancelled_()) return false;
  }
}

void PauseGate::leave() {
  std::lock_guard lock(mutex_);
  if (active_jobs_ > 0) --active_jobs_;
}

std::uint64_t PauseGate::active_jobs() const {
  std::lock_guard lock(mutex_);
  return active_jobs_;
}

bool enter_pause_gate(PauseGate& gate) { return gate.enter(); }
void leave_pause_gate(PauseGate& gate) { gate.leave(); }

}  // namespace korvane
