#pragma once

#include <gtk/gtk.h>

#include <string>

namespace korvane::test {

// The X11 id of a realized GTK window, as xdotool takes it. Kept apart: the X11 headers'
// macros (None, Bool, ...) clash with GoogleTest's names.
std::string x11_window_id(GtkWidget* window);

}  // namespace korvane::test
