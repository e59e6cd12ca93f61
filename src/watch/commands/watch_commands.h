#pragma once

// The page commands of the watch folder. Each runs on the caller's thread; the dispatcher
// reads `config` with the WatchConfig reader before calling start_watch_folder. Replies
// are compact JSON or the sentence for the user.

#include "platform/command_reply.h"
#include "watch/commands/watch_host.h"
#include "watch/records/watch_config.h"
#include "watch/state/watch_state.h"

namespace korvane {

// Starts (or replaces) the watch: the new status, or start_watch's sentence unchanged.
CommandReply start_watch_folder(WatchConfig config, WatchState& state, const WatchHost& host);
// Stops the watch without waiting for its worker: true when one was running.
CommandReply stop_watch_folder(WatchState& state, const WatchHost& host);
// The running watch's status, or null.
CommandReply get_watch_status(WatchState& state);

}  // namespace korvane
