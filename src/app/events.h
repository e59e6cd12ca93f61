#pragma once

#include <string_view>

#include "platform/outcome.h"

namespace korvane {

// Whether a text is an event name: one or more lower-case letters and hyphens.
bool is_event_name(std::string_view name);

// Success when the name is an event name and the payload is one JSON value; else the
// reason the event is not sent.
platform::Outcome check_event(std::string_view name, std::string_view payload);

}  // namespace korvane
