#pragma once

namespace korvane {

class Application;

// The end of the application, on the main thread: the watch folder is stopped and its
// workers get up to 10 s to finish; past that one warn record, and the process ends anyway.
void handle_exit(Application& app);

// A close request of the window "main": true keeps the window, hidden to the tray (the
// application runs in the background with an active watch); otherwise the window closes,
// which ends the application with status 0.
bool handle_main_window_close_request(Application& app);

}  // namespace korvane
