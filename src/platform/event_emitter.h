#pragma once

#include <string_view>

#include "platform/outcome.h"

namespace korvane::platform {

// Sends a named event with a JSON payload to the page and the application's listeners.
// The desktop layer implements it; worker threads call it concurrently, so implementations
// must be thread-safe.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  virtual Outcome emit(std::string_view event, std::string_view json) = 0;
};

}  // namespace korvane::platform
