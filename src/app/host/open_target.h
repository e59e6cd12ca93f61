#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "app/host/host_services.h"

namespace korvane {

// What the page may hand to the system's default handler: an http:, https: or mailto:
// address, or an absolute path. Anything else (file:, javascript:, a relative path, text
// with control characters) answers the refusal text instead.
std::variant<OpenTarget, std::string> check_open_target(std::string_view text);

}  // namespace korvane
