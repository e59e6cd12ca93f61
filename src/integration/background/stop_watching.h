#pragma once

namespace korvane {

class Application;

// The user's stop of the watch (tray menu, stop_watch_folder): the watch stops without
// being waited for, watch.json is deleted, "watch-stopped" is sent and the tray refreshed.
// True when a watch was running.
bool stop_watching(Application& app);

}  // namespace korvane
