#pragma once

#include <atomic>
#include <string_view>

#include "platform/outcome.h"

namespace korvane {

// The window "main" of an application without one: it only keeps whether it is shown and
// counts what was asked of it; any other label is a window that does not exist.
class StandInWindow {
 public:
  explicit StandInWindow(bool visible) : visible_(visible) {}

  bool has(std::string_view label) const;
  bool is_visible(std::string_view label) const;
  platform::Outcome show(std::string_view label);
  platform::Outcome hide(std::string_view label);
  platform::Outcome focus(std::string_view label);

  int shows() const { return shows_.load(); }
  int focuses() const { return focuses_.load(); }

 private:
  std::atomic<bool> visible_;
  std::atomic<int> shows_{0};
  std::atomic<int> focuses_{0};
};

}  // namespace korvane
