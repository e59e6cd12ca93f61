#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/fs.h"

namespace korvane {

// The start-up lock file: "com.ravelostudio.korvane.startup.lock" in the runtime folder
// (XDG_RUNTIME_DIR, else a 0700 folder of our own in the temporary folder). Empty when no
// safe folder can be had.
std::filesystem::path startup_lock_path();

// Takes an exclusive lock on the start-up lock file, so two launches do not start up at the
// same moment: the file is opened (created 0600, never through a symbolic link, not
// truncated) and locked without blocking, tried again every `poll` until `limit` has passed.
// Nothing when it cannot be opened, is held by another process past the limit, or fails
// otherwise; start-up goes on either way. Closing the descriptor releases the lock.
std::optional<platform::UniqueFd> acquire_startup_lock(const std::filesystem::path& path,
                                                       std::chrono::milliseconds limit = std::chrono::seconds(5),
                                                       std::chrono::milliseconds poll = std::chrono::milliseconds(15));

}  // namespace korvane
