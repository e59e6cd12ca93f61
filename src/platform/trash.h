#pragma once

#include <filesystem>

#include "platform/outcome.h"

namespace korvane::platform {

// Moves one path to the user's Trash (the freedesktop Trash through GIO). Answers success or
// the service's own error text. The caller checks what the path is before asking.
Outcome move_path_to_trash(const std::filesystem::path& path);

}  // namespace korvane::platform
