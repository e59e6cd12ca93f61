#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "converter/errors/app_error.h"
#include "converter/pipeline/file_outcome.h"
#include "converter/runner/memory_gate.h"
#include "converter/runner/pause_gate.h"

namespace korvane {

// "Internal error while processing this image (...)" with the fault's own text, or
// "unknown cause" when it carries none.
AppError internal_failure_error(const std::string& what);

// Runs one conversion; a fault inside it (an exception of any kind) becomes a failure with
// the internal-error text instead of ending the job.
FileOutcome guarded_conversion(const std::function<FileOutcome()>& convert);

// What an admitted job holds: its pause-gate admission and, once reserved, its memory. Both
// are given back on every way out of the job, the pause gate first.
class JobHold {
 public:
  explicit JobHold(PauseGate& gate) : gate_(&gate) {}
  JobHold(const JobHold&) = delete;
  JobHold& operator=(const JobHold&) = delete;
  ~JobHold() {
    if (gate_ != nullptr) leave_pause_gate(*gate_);
    memory_.release();
  }
  // The memory wait ended cancelled: the job holds no admission any more.
  void drop_admission() { gate_ = nullptr; }
  void hold_memory(MemoryGate& gate, std::uint64_t amount) { memory_ = MemoryReservation(gate, amount); }

 private:
  PauseGate* gate_;
  MemoryReservation memory_;
};

}  // namespace korvane
