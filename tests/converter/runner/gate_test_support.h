#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "converter/runner/pause_gate.h"

namespace korvane::test {

// Pause and cancel flags with a count of how often the pause flag was looked at, so a test
// can wait until a waiting job has certainly seen the flag again instead of sleeping.
class RunFlags {
 public:
  std::atomic<bool> paused{false};
  std::atomic<bool> cancelled{false};

  PauseCheck pause_check() {
    return [this] {
      const bool value = paused.load();
      {
        std::lock_guard lock(mutex_);
        ++looks_;
      }
      changed_.notify_all();
      return value;
    };
  }
  CancelCheck cancel_check() {
    return [this] { return cancelled.load(); };
  }
  std::uint64_t looks() {
    std::lock_guard lock(mutex_);
    return looks_;
  }
  // Waits until the pause flag was looked at `more` further times (a waiting job looks every
  // 25 ms). False after a generous limit, which only a broken gate reaches.
  bool wait_for_looks(std::uint64_t more) {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = looks_ + more;
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return looks_ >= target; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t looks_ = 0;
};

// Records pause-status reports in order.
class StatusRecorder {
 public:
  PauseStatusFn fn() {
    return [this](bool paused) {
      {
        std::lock_guard lock(mutex_);
        reports_.push_back(paused);
      }
      changed_.notify_all();
    };
  }
  std::vector<bool> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  bool wait_for_count(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return reports_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> reports_;
};

}  // namespace korvane::test
