/*
 * Decides when the tray is visible, when the main window may hide and when a hidden application
 * ends. Requests from any thread collapse into one refresh on the main thread, which reads the
 * watch's current status rather than carrying it along. Hiding and showing the window set and
 * clear `hidden`, which the refresh combines with the tray's visibility for its quit rule.
 */
#include "integration/background/background.h"

#include <mutex>

#include "app/application.h"
#include "integration/background/background_state.h"
#include "integration/tray/tray.h"
#include "platform/log.h"
#include "watch/state/watch_status_snapshot.h"

namespace korvane {
namespace {

constexpr const char* kLogTarget = "korvane_lib::integration::background";

bool tray_visible(const BackgroundState& background) {
  return background.tray != nullptr && background.tray->visible.load();
}

}  // namespace

void request_tray_refresh(Application& app) {
  BackgroundState& background = app.background_state();
  if (background.refresh_pending.exchange(true)) return;  // the posted one reads the newest state
  app.run_on_main_thread([&app] { apply_background_state(app); });
}

std::optional<TrayWatchStatus> tray_watch_status(Application& app) {
  std::optional<WatchStatus> status = snapshot_watch_status(app.watch_state());
  if (!status) return std::nullopt;
  return TrayWatchStatus{std::move(status->watchDir), status->paused, status->processedCount};
}

void apply_background_state(Application& app) {
  BackgroundState& background = app.background_state();
  // Cleared before the status is read: a change during the refresh then posts another one. Cleared
  // at the end, such a request would be swallowed and the tray would stay out of date.
  background.refresh_pending.store(false);
  const std::optional<TrayWatchStatus> status = tray_watch_status(app);
  if (background.run_in_background.load() && status) {
    if (platform::Outcome shown = update_tray(app, status); !shown.ok()) {
      log::logger(kLogTarget)->warn("The tray icon could not be shown: {}", shown.error());
    }
  } else {
    hide_tray(app);
  }
  // Without window or tray the user has no way back to the program, so it ends, also when showing
  // the tray has just failed. `ready` keeps this from happening while start-up is still under way.
  if (background.ready.load() && background.hidden.load() && !tray_visible(background)) {
    log::logger(kLogTarget)->info("Nothing left to do in the background; exiting");
    quit_app(app);
  }
}

void show_main_window(Application& app) {
  if (!app.has_window("main")) return;
  // show_window unminimises too.
  if (app.show_window("main").ok()) app.background_state().hidden.store(false);
  (void)app.focus_window("main");
}

bool hide_main_window_to_tray(Application& app) {
  BackgroundState& background = app.background_state();
  if (!background.run_in_background.load() || !is_watch_active(&app.watch_state())) return false;
  // The tray comes first, because a window hidden without an icon could not be brought back. On
  // failure the close goes ahead.
  if (platform::Outcome shown = update_tray(app, tray_watch_status(app)); !shown.ok()) {
    log::logger(kLogTarget)->warn("Closing instead of hiding, the tray icon is unavailable: {}", shown.error());
    return false;
  }
  if (!app.has_window("main") || !app.hide_window("main").ok()) return false;
  background.hidden.store(true);
  return true;
}

void quit_app(Application& app) { app.request_exit(0); }

}  // namespace korvane
