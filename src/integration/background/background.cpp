#include "integration/background/background.h"

#include <mutex>

#include "app/application.h"
#include "integration/background/background_state.h"
#include "integration/tray/tray.h"
#include "platform/log.h"
#include "watch/state/watch_state.h"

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
  WatchState& state = app.watch_state();
  std::lock_guard lock(state.active_mutex);
  if (!state.active) return std::nullopt;
  TrayWatchStatus status;
  status.watchDir = state.active->config.watchDir;
  if (const auto& shared = state.active->status) {
    status.processedCount = shared->processed.load();
    std::lock_guard paused(shared->paused_mutex);
    status.paused = shared->paused_reason.has_value();
  }
  return status;
}

void apply_background_state(Application& app) {
  BackgroundState& background = app.background_state();
  background.refresh_pending.store(false);
  const std::optional<TrayWatchStatus> status = tray_watch_status(app);
  if (background.run_in_background.load() && status) {
    if (platform::Outcome shown = update_tray(app, status); !shown.ok()) {
      log::logger(kLogTarget)->warn("The tray icon could not be shown: {}", shown.error());
    }
  } else {
    hide_tray(app);
  }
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
  if (!background.run_in_background.load() || !app.watch_state().has_active_watch()) return false;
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
