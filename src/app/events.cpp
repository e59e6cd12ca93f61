#include "app/events.h"

#include <string>

#include "json/parse.h"

namespace korvane {

bool is_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  }
  return true;
}

platform::Outcome check_event(std::string_view name, std::string_view payload) {
  if (!is_event_name(name)) return platform::Outcome::failure("not an event name: " + std::string(name));
  // The payload is written into the page's script as it stands, so it must be JSON alone.
  if (!json::parse(payload).ok()) return platform::Outcome::failure("the payload of " + std::string(name) + " is not JSON");
  return platform::Outcome::success();
}

}  // namespace korvane
