/*
 * Adapts the page's watch commands to start_watch, stop_watching and the status snapshot, turning
 * their results into replies. It keeps no state of its own.
 */
#include "watch/commands/watch_commands.h"

#include "watch/commands/start_watch.h"
#include "watch/state/watch_status_snapshot.h"

namespace korvane {

CommandReply start_watch_folder(WatchConfig config, WatchState& state, const WatchHost& host) {
  // The false means not restoring: the folders are checked in full, and a live watcher that cannot
  // start is a refusal.
  std::variant<WatchStatus, std::string> started = start_watch(state, host, std::move(config), false);
  if (auto* refusal = std::get_if<std::string>(&started)) return CommandReply::error(std::move(*refusal));
  return CommandReply::value(watch_status_json(std::get<WatchStatus>(started)));
}

CommandReply stop_watch_folder(WatchState& state, const WatchHost& host) {
  return CommandReply::value(stop_watching(state, host) ? "true" : "false");
}

CommandReply get_watch_status(WatchState& state) {
  const std::optional<WatchStatus> status = snapshot_watch_status(state);
  // No active watch is a normal answer, not an error.
  if (!status) return CommandReply::null();
  return CommandReply::value(watch_status_json(*status));
}

}  // namespace korvane
