/*
 * Admits work while its summed estimates fit a budget, with the total and the holder count guarded
 * by one mutex. Waiters test, sleep and test again until they are admitted or told to stop, and a
 * release lowers both numbers and wakes them. A job's wait also gives up and regains its
 * pause-gate admission.
 */
#include "converter/runner/memory_gate.h"

#include <limits>
#include <utility>

#include "converter/runner/pause_gate.h"

namespace korvane {
namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // An unsigned sum that wrapped is smaller than either operand.
  const std::uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

}  // namespace

std::uint64_t MemoryGate::reserved() const {
  std::lock_guard lock(mutex_);
  return reserved_;
}

std::uint64_t MemoryGate::holders() const {
  std::lock_guard lock(mutex_);
  return holders_;
}

void MemoryGate::admit(std::uint64_t estimate) {
  reserved_ = saturating_add(reserved_, estimate);
  ++holders_;
}

bool MemoryGate::admissible(std::uint64_t estimate) const {
  return reserved_ == 0 || saturating_add(reserved_, estimate) <= budget_;
}

bool reserve_memory(MemoryGate& gate, std::uint64_t estimate, const std::function<bool()>& give_up) {
  std::unique_lock lock(gate.mutex_);
  for (;;) {
    // Runs with the gate's mutex held, so the check must not call back into this gate.
    if (give_up && give_up()) return false;
    if (gate.admissible(estimate)) {
      gate.admit(estimate);
      return true;
    }
    // The timed wait matters because a cancel does not signal this condition; it is noticed at the
    // next test, at most about 100 ms later.
    gate.wake_.wait_for(lock, MemoryGate::kWaitStep);
  }
}

JobReservation reserve_memory_for_job(MemoryGate& gate, PauseGate& pause_gate, std::uint64_t estimate,
                                      const CancelCheck& cancel, std::uint64_t* holders) {
  std::unique_lock lock(gate.mutex_);
  for (;;) {
    if ((cancel && cancel()) || pause_gate.is_paused()) {
      // Never hold both gates: a job waiting for memory must not count as active while the
      // run is paused, so it steps back through the pause gate.
      lock.unlock();
      leave_pause_gate(pause_gate);
      if (!enter_pause_gate(pause_gate)) return JobReservation::Cancelled;
      lock.lock();
      continue;
    }
    if (gate.admissible(estimate)) {
      gate.admit(estimate);
      // Read under the same lock as the admission, so the count includes this job and no later
      // one.
      if (holders != nullptr) *holders = gate.holders_;
      return JobReservation::Admitted;
    }
    gate.wake_.wait_for(lock, MemoryGate::kWaitStep);
  }
}

void release_memory_reservation(MemoryGate& gate, std::uint64_t amount) {
  {
    std::lock_guard lock(gate.mutex_);
    gate.reserved_ = amount > gate.reserved_ ? 0 : gate.reserved_ - amount;
    if (gate.holders_ > 0) --gate.holders_;
  }
  // All waiters wake because their estimates differ: one may still not fit where another does.
  gate.wake_.notify_all();
}

MemoryGate& new_preview_memory_gate() {
  // Made once, even when several threads ask at the same time, and kept until exit.
  static MemoryGate* const gate = new MemoryGate(kPreviewMemoryBudget);
  return *gate;
}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
  if (this != &other) {
    release();
    gate_ = std::exchange(other.gate_, nullptr);
    amount_ = other.amount_;
  }
  return *this;
}

void MemoryReservation::release() {
  // Clearing the pointer first makes a second release do nothing, so the destructor can follow an
  // explicit call.
  if (gate_ != nullptr) release_memory_reservation(*std::exchange(gate_, nullptr), amount_);
}

}  // namespace korvane
