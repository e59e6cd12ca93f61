#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_emitter.h"

namespace korvane::platform {

struct RecordedEvent {
  std::string name;
  std::string payload;  // JSON text
  bool operator==(const RecordedEvent&) const = default;
};

// An emitter that keeps every event in order, for the headless application and tests.
// Thread-safe.
class RecordingEmitter : public EventEmitter {
 public:
  Outcome emit(std::string_view event, std::string_view json) override;

  std::vector<RecordedEvent> events() const;
  std::size_t count() const;
  // Waits until an event of this name has been recorded (true) or the time has passed.
  bool wait_for(std::string_view name, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<RecordedEvent> events_;
};

}  // namespace korvane::platform
