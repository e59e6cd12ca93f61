#pragma once

#include <string>
#include <variant>

#include "watch/records/watch_config.h"

namespace korvane {

// What watch.json holds at start-up: nothing usable (no config folder, no file, a file that
// cannot be read as UTF-8 text), a text that does not read as a WatchConfig (with the
// reader's message), or the configuration.
struct NoSavedWatch {};
struct DamagedSavedWatch {
  std::string reason;
};
using SavedWatchConfig = std::variant<NoSavedWatch, DamagedSavedWatch, WatchConfig>;

// Reads watch.json from the config folder: a regular file of at most 1 MiB (a larger one,
// or anything else at that name, counts as unreadable), never blocking on it.
SavedWatchConfig read_saved_watch_config();

}  // namespace korvane
