#pragma once

namespace korvane {

class Application;
class AutostartManager;

// The application's start-at-sign-in manager: the desktop's own, or the settings' stand-in
// where there is none (headless runs).
AutostartManager& autostart_manager(Application& app);

// The check once per start, on a thread of its own: a missing entry is made again while
// launchAtLogin is on ("Restore"); an existing one is never removed here. Failures are logged.
void reconcile_autostart(Application& app, bool launch_at_login);

}  // namespace korvane
