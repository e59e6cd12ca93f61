#pragma once

#include <filesystem>
#include <functional>

#include "platform/outcome.h"

namespace korvane {

// Moves one source file to the Trash: success, or an error text for a warning.
using TrashFn = std::function<platform::Outcome(const std::filesystem::path& path)>;

// Moves a regular file (never a folder or a symbolic link) to the Trash through the platform
// service, and succeeds only when the file is gone afterwards.
platform::Outcome move_to_trash(const std::filesystem::path& path);
// The same through another service (tests).
platform::Outcome move_to_trash_with(const std::filesystem::path& path, const TrashFn& service);

}  // namespace korvane
