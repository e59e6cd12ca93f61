// Host commands: the framework operations the page may call, "plugin:<plugin>|<operation>"
// with an arguments object, checked against the window's capability first. Sizes and
// positions read back are physical pixels (with "scale_factor" to turn them into logical
// ones); set_size and set_min_size take logical {"width", "height"} (set_min_size: null
// removes the minimum). An operation of the capability that is not built yet answers
// "Command {name} is not available yet".
#include <cmath>
#include <optional>
#include <string>

#include "context/capability.h"
#include "json/writer.h"
#include "platform/desktop/shell.h"

namespace korvane::desktop {
namespace {

// Runs a page's host command and answers with JSON or an error. run_host_command parses the name,
// checks the capability, then hands the operation to the table of its plugin, app_operation or
// window_operation. Those return nullopt for an operation they don't know, which becomes the "not
// available yet" answer. The window table works on the shell's GTK window directly and needs it to
// exist, which the caller checks first.
std::string pair_json(const char* first, int a, const char* second, int b) {
  json::Writer w;
  w.begin_object();
  w.key(first);
  w.i64(a);
  w.key(second);
  w.i64(b);
  w.end_object();
  return w.take();
}

std::string string_json(std::string_view text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

CommandReply flag(bool value) { return CommandReply::value(value ? "true" : "false"); }

// A logical size from {"width": W, "height": H}, each a number above 0.
std::optional<std::pair<int, int>> size_argument(const json::Value& args) {
  const json::Value* width = args.find("width");
  const json::Value* height = args.find("height");
  auto number = [](const json::Value* v) -> std::optional<double> {
    if (v == nullptr) return std::nullopt;
    // Whole and fractional numbers are both taken as double; a value of another kind, such as a
    // string or null, counts as no size.
    if (v->kind() == json::Value::Kind::U64) return static_cast<double>(v->as_u64());
    if (v->kind() == json::Value::Kind::F64) return v->as_f64();
    return std::nullopt;
  };
  const auto w = number(width);
  const auto h = number(height);
  // Written as negated range checks so that NaN, which fails both comparisons, is refused too. The
  // range is checked before rounding: 0.6 is refused although it would round to 1, while 800.5
  // passes and becomes 801.
  if (!w || !h || !(*w >= 1 && *w <= 100000) || !(*h >= 1 && *h <= 100000)) return std::nullopt;
  return std::make_pair(static_cast<int>(std::lround(*w)), static_cast<int>(std::lround(*h)));
}

// Centres in the work area, which leaves out panels and docks, of the monitor the window is on.
// Before the window is realized it has no GdkWindow, so the primary monitor is used, or monitor 0
// where none is primary. With a work area at (0, 27) of 1920x1053 and a window of 800x600, the
// corner goes to (560, 253).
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
  gtk_window_get_size(window, &width, &height);
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

// A window not yet realized has no GdkWindow and so no state: the answer is false.
bool has_state(GtkWidget* window, GdkWindowState state) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & state) != 0;
}

std::optional<CommandReply> app_operation(std::string_view operation, const AppContext& context) {
  if (operation == "version") return CommandReply::value(string_json(context.version));
  if (operation == "name") return CommandReply::value(string_json(context.product_name));
  if (operation == "identifier") return CommandReply::value(string_json(context.identifier));
  return std::nullopt;
}

std::optional<CommandReply> window_operation(DesktopApp::Shell& shell, std::string_view operation,
                                             const json::Value& args) {
  GtkWidget* widget = shell.window;
  GtkWindow* window = GTK_WINDOW(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  if (operation == "center") {
    centre(window);
    return CommandReply::null();
  }
  if (operation == "maximize" || operation == "unmaximize" || operation == "internal_toggle_maximize") {
    // A toggle is settled here from the current state, so the code below has just two cases:
    // maximize or unmaximize.
    const bool maximize = operation == "maximize" ||
                          (operation == "internal_toggle_maximize" && !has_state(widget, GDK_WINDOW_STATE_MAXIMIZED));
    if (maximize) {
      gtk_window_maximize(window);
    } else {
      gtk_window_unmaximize(window);
    }
    return CommandReply::null();
  }
  if (operation == "set_size" || operation == "set_min_size") {
    const auto size = size_argument(args);
    // Tested before the size error below, since a null or missing width gives no size and yet is a
    // valid request here. The height is not looked at.
    if (operation == "set_min_size" && (args.find("width") == nullptr || args.find("width")->is_null())) {
      // Hints with an empty mask replace the earlier ones, which lifts the minimum.
      gtk_window_set_geometry_hints(window, nullptr, nullptr, static_cast<GdkWindowHints>(0));
      return CommandReply::null();
    }
    if (!size) return CommandReply::error("the size must be {\"width\": W, \"height\": H} above 0");
    if (operation == "set_size") {
      gtk_window_resize(window, size->first, size->second);
    } else {
      GdkGeometry hints{};
      hints.min_width = size->first;
      hints.min_height = size->second;
      // The mask tells GTK which fields of hints to read; the zeroed others are ignored.
      gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    return CommandReply::null();
  }
  if (operation == "scale_factor") return CommandReply::value(std::to_string(scale));
  if (operation == "inner_size" || operation == "outer_size") {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    // The frame includes the window manager's decorations. Without a GdkWindow the content size
    // read above stands in for it.
    if (operation == "outer_size" && gdk_window != nullptr) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk_window, &frame);
      width = frame.width;
      height = frame.height;
    }
    // GTK's sizes are logical, so 800x600 at scale 2 is answered as {"width":1600,"height":1200}.
    return CommandReply::value(pair_json("width", width * scale, "height", height * scale));
  }
  if (operation == "inner_position" || operation == "outer_position") {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    return CommandReply::value(pair_json("x", x * scale, "y", y * scale));
  }
  if (operation == "is_maximized") return flag(has_state(widget, GDK_WINDOW_STATE_MAXIMIZED));
  if (operation == "is_minimized") return flag(has_state(widget, GDK_WINDOW_STATE_ICONIFIED));
  if (operation == "is_fullscreen") return flag(has_state(widget, GDK_WINDOW_STATE_FULLSCREEN));
  if (operation == "is_focused") return flag(gtk_window_is_active(window));
  if (operation == "is_visible") return flag(gtk_widget_get_visible(widget));
  if (operation == "is_decorated") return flag(gtk_window_get_decorated(window));
  if (operation == "is_resizable") return flag(gtk_window_get_resizable(window));
  if (operation == "is_maximizable" || operation == "is_minimizable" || operation == "is_closable" ||
      operation == "is_enabled") {
    return flag(true);
  }
  if (operation == "is_always_on_top") return flag(false);
  if (operation == "title") {
    // GTK returns null for a window that never had a title; the page gets an empty string.
    const char* title = gtk_window_get_title(window);
    return CommandReply::value(string_json(title != nullptr ? title : ""));
  }
  return std::nullopt;
}

}  // namespace

// Nothing runs before the capability allows it. A name that does not parse is answered as not
// found, while a known operation that is not allowed gets its refusal text, so the page can tell
// the two apart.
CommandReply run_host_command(DesktopApp::Shell& shell, std::string_view command, const json::Value& args) {
  const std::optional<HostOperation> operation = parse_host_command(command);
  if (!operation || !capability_allows(*shell.setup.context->capability, "main", *operation)) {
    return CommandReply::error(operation ? host_operation_refusal(*operation) : command_not_found(command));
  }
  std::optional<CommandReply> reply;
  if (operation->plugin == "app") {
    reply = app_operation(operation->operation, *shell.setup.context);
  } else if (operation->plugin == "window") {
    const json::Value* label = args.find("label");
    // A label that is missing or not a string means "main".
    const std::string_view wanted = label != nullptr && label->is_string() ? std::string_view(label->as_string()) : "main";
    // This check also protects window_operation, which uses the window without testing for null.
    // The app operations skip it and work without a window.
    if (wanted != "main" || shell.window == nullptr) return CommandReply::error(window_not_found(wanted));
    reply = window_operation(shell, operation->operation, args);
  }
  // Reached with no reply when a table did not know the operation, or when the plugin is neither
  // "app" nor "window".
  if (!reply) return CommandReply::error(command_not_available_yet(command));
  return std::move(*reply);
}

}  // namespace korvane::desktop
