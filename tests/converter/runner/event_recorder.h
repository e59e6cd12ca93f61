/*
 * Records event names and JSON texts in order of arrival, with one mutex guarding the list and the
 * attempt counter so that several threads may emit.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/event_emitter.h"

namespace korvane::test {

// Keeps every emitted event; can be told to fail from some attempt on.
class EventRecorder : public platform::EventEmitter {
 public:
  // Attempts count from 0: with 2, the first two succeed and all later ones fail. A negative value
  // turns failing off.
  explicit EventRecorder(int fail_from_attempt = -1) : fail_from_(fail_from_attempt) {}

  platform::Outcome emit(std::string_view event, std::string_view json) override {
    std::lock_guard lock(mutex_);
    // Counted before the failure check, so attempts() includes refused events that events() lacks.
    const int attempt = attempts_++;
    if (fail_from_ >= 0 && attempt >= fail_from_) return platform::Outcome::failure("the window is gone");
    events_.emplace_back(std::string(event), std::string(json));
    return platform::Outcome::success();
  }

  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int attempts() {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

 private:
  std::mutex mutex_;
  int fail_from_;
  int attempts_ = 0;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace korvane::test
