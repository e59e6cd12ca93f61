#pragma once

namespace korvane {

// The whole life of the desktop program: the launch arguments (a relaunch without those that
// are not UTF-8; files to open; --autostart), the start-up lock, the window-state and log
// set-up, the managed states, the context built on an 8 MiB thread, the window, and the main
// loop. Answers 0 on the early paths (relaunch, --autostart without a readable watch.json);
// otherwise the process ends inside with the exit status, or with 101 when start-up fails.
int run_app(int argc, char** argv);

}  // namespace korvane
