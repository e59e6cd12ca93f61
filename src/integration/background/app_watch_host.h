#pragma once

#include "watch/commands/watch_host.h"

namespace korvane {

class Application;

// What the watch folder gets of this application: its events go to the page, and each watch
// event, start and stop asks for a tray refresh.
WatchHost watch_host_for(Application& app);

// The user's stop of the watch from the tray menu: the watch module's stop_watching with this
// application's host (watch.json deleted, "watch-stopped" sent, the tray refreshed). True
// when a watch was running.
bool stop_watching(Application& app);

}  // namespace korvane
