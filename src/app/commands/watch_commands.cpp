/*
 * Connects the page's watch commands, and the setup hook's start of a saved watch, to the watch
 * functions. Both routes use the application's one watch state and a host made from the
 * application.
 */
#include "app/commands/watch_commands.h"

#include "app/application.h"
#include "watch/commands/start_watch.h"
#include "watch/commands/watch_commands.h"
#include "watch/records/watch_config_json.h"
#include "watch/state/watch_state.h"

namespace korvane {
namespace {

// Starting and stopping create folders, start or stop the watcher and write watch.json:
// they block. The status is a short read.
const CommandSpec kCommands[] = {
    {"start_watch_folder", RunMode::Blocking,
     [](Application& app, const CommandArgs& args) -> CommandReply {
       KV_ARG(config, args.required<WatchConfig>("config"));
       return start_watch_folder(std::move(config), app.watch_state(), watch_host_for(app));
     }},
    {"stop_watch_folder", RunMode::Blocking,
     [](Application& app, const CommandArgs&) { return stop_watch_folder(app.watch_state(), watch_host_for(app)); }},
    {"get_watch_status", RunMode::Task,
     [](Application& app, const CommandArgs&) { return get_watch_status(app.watch_state()); }},
};

}  // namespace

std::variant<RestoredWatch, std::string> start_restored_watch(Application& app, WatchConfig config) {
  std::variant<WatchStatus, std::string> started = start_watch(app.watch_state(), watch_host_for(app), std::move(config), true);
  // The string alternative holds the refusal's text; it is moved out as it is, so the setup hook
  // gets plain text rather than a command reply.
  if (auto* refusal = std::get_if<std::string>(&started)) return std::move(*refusal);
  // Refers into started, so the folder and the JSON text must be taken before that variable goes
  // out of scope.
  const WatchStatus& status = std::get<WatchStatus>(started);
  return RestoredWatch{status.watchDir, watch_status_json(status)};
}

std::span<const CommandSpec> watch_commands() { return kCommands; }

}  // namespace korvane
