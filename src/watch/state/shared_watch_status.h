#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "watch/schedule/zoned_time.h"

namespace korvane {

// The status of a running watch that its worker keeps up to date and readers copy. The
// counters are atomics; the three optional values have a lock each, never held together.
class SharedWatchStatus {
 public:
  std::atomic<std::uint64_t> processed{0};
  std::atomic<std::uint64_t> errors{0};
  std::atomic<std::uint64_t> skipped{0};
  std::atomic<std::uint64_t> pending{0};

  void set_next_run(std::optional<ZonedInstant> next_run);
  std::optional<ZonedInstant> next_run() const;

  // Present exactly while the watch is paused.
  void set_paused_reason(std::optional<std::string> reason);
  std::optional<std::string> paused_reason() const;

  // The latest problem; never cleared while the watch runs.
  void set_last_error(std::string text);
  std::optional<std::string> last_error() const;

 private:
  mutable std::mutex next_run_mutex_;
  std::optional<ZonedInstant> next_run_;
  mutable std::mutex paused_mutex_;
  std::optional<std::string> paused_reason_;
  mutable std::mutex last_error_mutex_;
  std::optional<std::string> last_error_;
};

}  // namespace korvane
