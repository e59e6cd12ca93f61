#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "converter/runner/cancel_check.h"

namespace korvane {

class PauseGate;

// What a job's wait for memory ended with.
enum class JobReservation { Admitted, Cancelled };

// Budget of one batch or multi-size run, and of all previews and estimates together.
inline constexpr std::uint64_t kRunMemoryBudget = 3ull * 1024 * 1024 * 1024;    // 3 GiB
inline constexpr std::uint64_t kPreviewMemoryBudget = 3ull * 512 * 1024 * 1024;  // 1.5 GiB

// Keeps the summed memory estimates of the work in flight under a budget. An estimate is
// admitted when nothing is reserved or when it fits beside what is; so one job always runs,
// and an estimate above the budget runs alone. Sums saturate instead of wrapping.
class MemoryGate {
 public:
  explicit MemoryGate(std::uint64_t budget) : budget_(budget) {}
  MemoryGate(const MemoryGate&) = delete;
  MemoryGate& operator=(const MemoryGate&) = delete;

  std::uint64_t budget() const { return budget_; }
  std::uint64_t reserved() const;
  // Reservations held now (admitted and not yet released).
  std::uint64_t holders() const;

  // The longest single wait between two admission tests.
  static constexpr std::chrono::milliseconds kWaitStep{100};

 private:
  friend bool reserve_memory(MemoryGate&, std::uint64_t, const std::function<bool()>&);
  friend JobReservation reserve_memory_for_job(MemoryGate&, PauseGate&, std::uint64_t, const CancelCheck&,
                                              std::uint64_t*);
  friend void release_memory_reservation(MemoryGate&, std::uint64_t);

  bool admissible(std::uint64_t estimate) const;  // mutex held
  void admit(std::uint64_t estimate);             // mutex held

  std::condition_variable wake_;
  const std::uint64_t budget_;
  mutable std::mutex mutex_;
  std::uint64_t reserved_ = 0;
  std::uint64_t holders_ = 0;
};

// Blocks until the estimate is admitted and reserves it (true), or answers false as soon as
// the give-up check (when present) says so.
bool reserve_memory(MemoryGate& gate, std::uint64_t estimate, const std::function<bool()>& give_up = {});

// The job form, for a job that holds an admission of the run's pause gate. While the run is
// paused or cancelled the job leaves the pause gate and enters it again (waiting there while
// paused). Admitted: the memory is reserved and the job still holds a pause-gate admission.
// Cancelled: nothing is reserved and the job holds no admission any more. On admission,
// `holders` (when given) receives the number of reservations held at that moment, this one
// included: how many jobs of the run are converting at once, which sizes the job's threads.
JobReservation reserve_memory_for_job(MemoryGate& gate, PauseGate& pause_gate, std::uint64_t estimate,
                                      const CancelCheck& cancel, std::uint64_t* holders = nullptr);

// Gives back what one reservation took (never below 0) and wakes every waiter.
void release_memory_reservation(MemoryGate& gate, std::uint64_t amount);

// The process-wide gate of previews and estimates (1.5 GiB), made on first use.
MemoryGate& new_preview_memory_gate();

// Holds one reservation and gives it back when it goes away.
class MemoryReservation {
 public:
  MemoryReservation() = default;
  MemoryReservation(MemoryGate& gate, std::uint64_t amount) : gate_(&gate), amount_(amount) {}
  MemoryReservation(MemoryReservation&& other) noexcept : gate_(other.gate_), amount_(other.amount_) {
    other.gate_ = nullptr;
  }
  MemoryReservation& operator=(MemoryReservation&& other) noexcept;
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;
  ~MemoryReservation() { release(); }

  void release();

 private:
  MemoryGate* gate_ = nullptr;
  std::uint64_t amount_ = 0;
};

}  // namespace korvane
