/*
 * Connects the watch to the application: events go out through it and refresh requests lead to its
 * tray.
 */
#include "integration/background/app_watch_host.h"

#include "app/application.h"
#include "integration/background/background.h"
#include "watch/commands/start_watch.h"

namespace korvane {

WatchHost watch_host_for(Application& app) {
  WatchHost host;
  host.emitter = &app;
  // The callback holds a reference, so the application must outlive the host and its copies.
  host.request_tray_refresh = [&app] { request_tray_refresh(app); };
  return host;
}

bool stop_watching(Application& app) { return stop_watching(app.watch_state(), watch_host_for(app)); }

}  // namespace korvane
