// The window "main" as the host services read and change it. Sizes and positions are read
// in GTK's logical pixels and answered in physical ones (times the scale factor). Under
// Wayland a position GTK cannot know is answered as GTK gives it.
#include <algorithm>
#include <cctype>

#include "platform/desktop/gtk_host_services.h"

namespace korvane::desktop {
namespace {

// Reads the window, monitors and pointer through GDK and applies window changes through GTK. What
// is read goes through physical() or physical_size(), which widen to 64 bits before multiplying by
// the scale; sizes to set arrive in logical pixels and are passed on unscaled. The methods keep no
// state of their own and look at the shell's window on each call, so each copes with there being
// none.
PixelPoint physical(int x, int y, int scale) { return {std::int64_t{x} * scale, std::int64_t{y} * scale}; }
PixelSize physical_size(int width, int height, int scale) {
  return {std::int64_t{width} * scale, std::int64_t{height} * scale};
}

// Dark when the application asks for it or when the theme's name ends in "-dark" or ":dark", in
// any letter case: "Adwaita-dark" counts. The theme name is a copy that g_object_get makes, so it
// is freed here.
bool prefers_dark_theme(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  std::string name = theme != nullptr ? theme : "";
  g_free(theme);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return prefer_dark || name.ends_with("-dark") || name.ends_with(":dark");
}

// Without a window this is the default display, which is null when none is open; callers must test
// for that.
GdkDisplay* display_of(DesktopApp::Shell& shell) {
  return shell.window != nullptr ? gtk_widget_get_display(shell.window) : gdk_display_get_default();
}

// The frame's size in logical pixels: the decorations around the content, when mapped.
void frame_size(GtkWindow* window, int& width, int& height) {
  gtk_window_get_size(window, &width, &height);
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // A hidden window has no decorations to measure, so the content size stays.
  if (gdk_window == nullptr || !gdk_window_is_visible(gdk_window)) return;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  // The larger of the two is kept, so the result is never smaller than the content size.
  width = std::max(width, frame.width);
  height = std::max(height, frame.height);
}

// Centres the whole frame, decorations included, in the work area of the window's monitor, falling
// back to the primary monitor and then to monitor 0. A frame of 820x640 in a work area of
// 1920x1040 at (0, 0) goes to (550, 200). Without a monitor the window stays where it is.
void centre(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window)
                                              : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  frame_size(window, width, height);
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

}  // namespace

std::optional<WindowFacts> GtkHostServices::window_facts() {
  GtkWidget* widget = shell_.window;
  if (widget == nullptr) return std::nullopt;
  GtkWindow* window = GTK_WINDOW(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  WindowFacts facts;
  facts.scale_factor = scale;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  facts.inner_size = physical_size(width, height, scale);
  // The outer size and both positions first get what GTK knows without a GdkWindow; the block
  // below replaces them once there is one.
  facts.outer_size = facts.inner_size;
  int x = 0;
  int y = 0;
  gtk_window_get_position(window, &x, &y);
  facts.outer_position = physical(x, y, scale);
  facts.inner_position = facts.outer_position;
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GdkWindowState state = static_cast<GdkWindowState>(0);
  if (gdk_window != nullptr) {
    state = gdk_window_get_state(gdk_window);
    // The origin is the content's corner on the screen, while the frame's corner further down
    // includes the decorations. This reuses x and y, so outer_position must be filled in before
    // it.
    gdk_window_get_origin(gdk_window, &x, &y);
    facts.inner_position = physical(x, y, scale);
    // The frame is read only for a window that is shown; otherwise the outer values set earlier
    // remain.
    if (gdk_window_is_visible(gdk_window)) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk_window, &frame);
      facts.outer_position = physical(frame.x, frame.y, scale);
      facts.outer_size = physical_size(frame.width, frame.height, scale);
    }
  }
  // state is still 0 when there is no GdkWindow, so these four flags are then false.
  facts.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  facts.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  facts.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  facts.always_on_top = (state & GDK_WINDOW_STATE_ABOVE) != 0;
  facts.focused = gtk_window_is_active(window);
  facts.decorated = gtk_window_get_decorated(window);
  facts.resizable = gtk_window_get_resizable(window);
  facts.maximizable = facts.resizable;
  facts.minimizable = true;
  facts.closable = gtk_window_get_deletable(window);
  facts.visible = gtk_widget_get_visible(widget);
  facts.enabled = gtk_widget_is_sensitive(widget);
  const char* title = gtk_window_get_title(window);
  facts.title = title != nullptr ? title : "";
  facts.dark_theme = prefers_dark_theme(widget);
  return facts;
}

std::vector<MonitorInfo> GtkHostServices::monitors() {
  std::vector<MonitorInfo> monitors;
  GdkDisplay* display = display_of(shell_);
  if (display == nullptr) return monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    MonitorInfo info;
    // The model may be null, in which case the name is left unset.
    if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
    // Each monitor is scaled by its own factor, not the window's: one at x = 1920 with scale 2 is
    // answered at 3840.
    info.position = physical(area.x, area.y, scale);
    info.size = physical_size(area.width, area.height, scale);
    info.work_position = physical(work.x, work.y, scale);
    info.work_size = physical_size(work.width, work.height, scale);
    info.scale_factor = scale;
    info.primary = gdk_monitor_is_primary(monitor);
    monitors.push_back(std::move(info));
  }
  return monitors;
}

PixelPoint GtkHostServices::cursor_position() {
  GdkDisplay* display = display_of(shell_);
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  // No display, seat or pointer: each step above passes null along, and the answer is a default
  // point.
  if (pointer == nullptr) return {};
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  const int scale = shell_.window != nullptr ? gtk_widget_get_scale_factor(shell_.window) : 1;
  return physical(x, y, scale);
}

void GtkHostServices::change_window(WindowChange change) {
  if (shell_.window == nullptr) return;
  GtkWindow* window = GTK_WINDOW(shell_.window);
  // The toggle is turned into a plain maximize or unmaximize before the switch, so its own case
  // there has nothing to do. A window without a GdkWindow counts as not maximized.
  if (change == WindowChange::ToggleMaximize) {
    GdkWindow* gdk_window = gtk_widget_get_window(shell_.window);
    const bool maximized = gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    change = maximized ? WindowChange::Unmaximize : WindowChange::Maximize;
  }
  switch (change) {
    case WindowChange::Center: centre(window); break;
    case WindowChange::Maximize: gtk_window_maximize(window); break;
    case WindowChange::Unmaximize: gtk_window_unmaximize(window); break;
    case WindowChange::ToggleMaximize: break;
  }
}

void GtkHostServices::set_window_size(LogicalSize size) {
  if (shell_.window != nullptr) gtk_window_resize(GTK_WINDOW(shell_.window), size.width, size.height);
}

void GtkHostServices::set_window_min_size(std::optional<LogicalSize> size) {
  if (shell_.window == nullptr) return;
  GtkWindow* window = GTK_WINDOW(shell_.window);
  if (!size) {
    // An empty mask replaces the earlier hints and so lifts the minimum.
    gtk_window_set_geometry_hints(window, nullptr, nullptr, static_cast<GdkWindowHints>(0));
    return;
  }
  GdkGeometry hints{};
  hints.min_width = size->width;
  hints.min_height = size->height;
  // The mask makes GTK read the two minimum fields and ignore the rest of the structure.
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

// Asks the WebKitGTK library loaded at run time, which can be newer than the headers this was
// built with.
std::string GtkHostServices::framework_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

}  // namespace korvane::desktop
