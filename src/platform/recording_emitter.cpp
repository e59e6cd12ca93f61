#include "platform/recording_emitter.h"

#include <algorithm>

namespace korvane::platform {

Outcome RecordingEmitter::emit(std::string_view event, std::string_view json) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(RecordedEvent{std::string(event), std::string(json)});
  }
  arrived_.notify_all();
  return Outcome::success();
}

std::vector<RecordedEvent> RecordingEmitter::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::size_t RecordingEmitter::count() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

bool RecordingEmitter::wait_for(std::string_view name, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] {
    return std::any_of(events_.begin(), events_.end(), [&](const RecordedEvent& e) { return e.name == name; });
  });
}

}  // namespace korvane::platform
