#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "watch/records/watch_config.h"

namespace korvane {

class Application;

// What start-up hands to the setup hook.
struct SetupData {
  std::vector<std::filesystem::path> launch_files;
  bool started_hidden = false;
};

// A watch started by the restore: its folder as configured and its status as compact JSON.
struct RestoredWatch {
  std::string watch_dir;
  std::string status_json;
};

// The services of other parts of the application that the hook calls. An empty one is not
// built into this program yet, and its step does nothing: no sign-in entry check thread,
// no watch restored (a valid watch.json stays for a later start), no tray refresh.
struct SetupServices {
  // Checks the start-at-sign-in entry against launchAtLogin; runs on a detached thread.
  std::function<void(Application&, bool launch_at_login)> reconcile_autostart;
  // Starts the saved watch with the restoring flag: the watch or the refusal's sentence.
  std::function<std::variant<RestoredWatch, std::string>(Application&, WatchConfig)> start_watch;
  std::function<void(Application&)> request_tray_refresh;
};

// Restores the watch saved in watch.json: an unreadable file does nothing, a damaged one is
// logged once and deleted, a running watch is left alone; a restored watch is logged and
// announced as "watch-restored", a refused one logged and its file kept.
void restore_saved_watch(Application& app, const SetupServices& services);

// The setup hook, once, on the main thread: shows and focuses "main" unless the start is
// hidden, logs the start, lets the page show the launch files, starts the sign-in entry
// check, restores a saved watch (a damaged watch.json is logged once and deleted), records
// hidden and ready in BackgroundState and asks for a tray refresh. Nothing here stops the
// start-up: failures are logged or ignored.
void setup_app(Application& app, const SetupData& data, const SetupServices& services);

}  // namespace korvane
