#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/event_emitter.h"

namespace korvane::test {

struct LoggedEvent {
  std::string name;
  std::string payload;
  bool operator==(const LoggedEvent&) const = default;
};

// Keeps every event in order; `on_event` (optional) runs on the emitting thread before the
// event is kept, so a test can act at an exact point of a run.
class EventLog : public platform::EventEmitter {
 public:
  std::function<void(const LoggedEvent&)> on_event;

  platform::Outcome emit(std::string_view event, std::string_view json) override {
    LoggedEvent logged{std::string(event), std::string(json)};
    if (on_event) on_event(logged);
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(logged));
    }
    changed_.notify_all();
    return platform::Outcome::success();
  }

  std::vector<LoggedEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<LoggedEvent> named(std::string_view name) {
    std::vector<LoggedEvent> found;
    for (LoggedEvent& event : events()) {
      if (event.name == name) found.push_back(std::move(event));
    }
    return found;
  }
  // Waits until `count` events satisfy `match` (false after ten seconds).
  bool wait_for(const std::function<bool(const LoggedEvent&)>& match, std::size_t count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      std::size_t seen = 0;
      for (const LoggedEvent& event : events_) seen += match(event) ? 1 : 0;
      return seen >= count;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<LoggedEvent> events_;
};

}  // namespace korvane::test
