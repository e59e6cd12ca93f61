/*
 * Ends the watch for good on the user's request: it is stopped first, then its saved configuration
 * is removed, and the page and tray are told. These later steps run even when no watch was active.
 */
#include "integration/background/stop_watching.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "integration/background/background.h"
#include "platform/log.h"
#include "watch/persist/config_dir.h"
#include "watch/state/watch_retirement.h"

namespace korvane {

bool stop_watching(Application& app) {
  const bool was_running = stop_active_watch(app.watch_state());
  if (Result<std::filesystem::path> path = watch_config_path(); path.ok()) {
    // Having no saved file is normal and stays silent; other failures are logged but do not hold
    // up the event or the refresh.
    if (std::remove(path->c_str()) != 0 && errno != ENOENT) {
      log::logger("korvane_lib::watch::persist")->warn("Couldn't remove saved watch configuration: {}", std::strerror(errno));
    }
  }
  (void)app.emit("watch-stopped", "null");
  request_tray_refresh(app);
  return was_running;
}

}  // namespace korvane
