#pragma once

#include <string>
#include <variant>

#include "watch/commands/watch_host.h"
#include "watch/records/watch_config.h"
#include "watch/state/watch_state.h"
#include "watch/state/watch_status.h"

namespace korvane {

// Starts watching a folder with this configuration, replacing the running watch: checks it
// (a refusal leaves the running watch untouched), starts the file-system watcher of a live
// schedule, stops the running watch, starts the worker, saves watch.json and installs the
// new watch. Restoring relaxes the folder checks and lets a live watch start without its
// watcher while its folder is missing. Answers the new watch's status or the sentence for
// the user.
std::variant<WatchStatus, std::string> start_watch(WatchState& state, const WatchHost& host, WatchConfig config,
                                                   bool restoring);

// The user's stop: the watch stops, watch.json goes, "watch-stopped" is sent and the tray
// refreshed. True when a watch was running.
bool stop_watching(WatchState& state, const WatchHost& host);

}  // namespace korvane
