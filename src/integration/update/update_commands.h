#pragma once

// The page's update commands: whether a newer Korvane is offered, and its installation with
// progress events, the guards against a second install and against installing during a
// conversion, and the restart of the program in place.

#include "platform/command_reply.h"

namespace korvane {

class Application;

// {"available", "currentVersion", "newVersion", "releaseNotes", "releaseDate"}, or
// "Updater not available: {e}" / "Update check failed: {e}".
CommandReply check_for_updates_now(Application& app);

// Downloads, verifies and installs the update, then restarts the program in its place; the
// page gets no reply when that succeeds. Every failure answers its sentence and lets a later
// install try again (but while another install runs).
CommandReply install_update_now(Application& app);

// Before the program replaces itself, on the main thread: the watch stops and gets its time
// to finish, the window state is saved, the tray goes passive and the single-instance lock
// and socket are closed.
void prepare_for_update(Application& app);

}  // namespace korvane
