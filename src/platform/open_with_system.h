#pragma once

#include <filesystem>

#include "platform/outcome.h"

namespace korvane::platform {

// Opens a file or folder with the desktop's default handler for its kind (a folder in the
// file manager), through its file:// URI. Starts the handler and returns without waiting for
// it; success, or the desktop's own error text.
Outcome open_with_default_handler(const std::filesystem::path& path);

}  // namespace korvane::platform
