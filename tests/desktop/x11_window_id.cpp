/*
 * Reads the X11 id from the widget's GDK window as decimal text.
 */
#include "x11_window_id.h"

#include <gdk/gdkx.h>

namespace korvane::test {

std::string x11_window_id(GtkWidget* window) {
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window)));
}

}  // namespace korvane::test
