#pragma once

// Background mode: the refresh cycle that keeps the tray in step with the watch and the
// setting, the quit rule of a hidden application with nothing left to do, and showing,
// hiding and quitting.

#include <optional>

#include "integration/tray/tray_texts.h"

namespace korvane {

class Application;

// Asks for a tray refresh, from any thread: at most one is posted at a time; on the main
// thread it runs before this returns.
void request_tray_refresh(Application& app);

// The refresh, on the main thread: the tray is shown with the watch's status while the
// application runs in the background with a watch, hidden otherwise; then a hidden
// application (after start-up) without a visible tray ends.
void apply_background_state(Application& app);

// The running watch as the tray shows it; none without one.
std::optional<TrayWatchStatus> tray_watch_status(Application& app);

// Brings the window "main" back (unminimised, shown, focused); failures are ignored.
void show_main_window(Application& app);

// A close request of "main": hides the window to the tray while the application runs in the
// background with an active watch (true: the close is to be prevented); otherwise false.
bool hide_main_window_to_tray(Application& app);

// Ends the application with status 0.
void quit_app(Application& app);

}  // namespace korvane
