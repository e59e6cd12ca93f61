#pragma once

#include <span>
#include <string>
#include <variant>

#include "app/dispatch/command_table.h"
#include "app/setup/setup_app.h"
#include "integration/background/app_watch_host.h"
#include "watch/records/watch_config.h"

namespace korvane {

class Application;

// The setup hook's start of the saved watch: start_watch with the restoring flag.
std::variant<RestoredWatch, std::string> start_restored_watch(Application& app, WatchConfig config);

// start_watch_folder, stop_watch_folder, get_watch_status.
std::span<const CommandSpec> watch_commands();

}  // namespace korvane
