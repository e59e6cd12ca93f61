/*
 * Connects two application events to their handling: exit stops the watch and logs when it did not
 * finish in time, and a close request is answered by hide_main_window_to_tray.
 */
#include "integration/startup/run_events.h"

#include "app/application.h"
#include "integration/background/background.h"
#include "platform/log.h"
#include "watch/state/watch_retirement.h"

namespace korvane {

void handle_exit(Application& app) {
  if (!stop_watch_and_wait(app.watch_state())) {
    log::logger("korvane_lib::integration::startup")->warn("Exiting while the watch folder was still converting a file");
  }
}

bool handle_main_window_close_request(Application& app) { return hide_main_window_to_tray(app); }

}  // namespace korvane
