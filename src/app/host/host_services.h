#pragma once

// Host services: the framework operations the page may call besides the application's own
// commands. The page calls each one as a host command "plugin:<plugin>|<operation>" with an
// arguments object (window.__KORVANE__.invoke in the window, the development host's socket
// in a browser); run_host_command (host_commands.h) checks it against the capability of the
// window "main", reads its arguments and answers it through a HostServices. An operation
// outside the capability is refused with "<plugin>.<operation> not allowed"; arguments of the
// wrong shape get the dispatcher's text, "invalid args `{key}` for command `{name}`: {reason}".
//
// Host commands ("?" marks a key that may be left out or null; positions and sizes that are
// read are physical pixels, sizes that are given are logical pixels):
//
//   plugin:app|version                 -> "1.1.0"
//   plugin:app|name                    -> "Korvane"
//   plugin:app|identifier              -> "com.ravelostudio.korvane"
//   plugin:app|framework_version       -> the web engine's version, "2.44.2"
//   plugin:app|bundle_type             -> "deb" when built for Debian's packaging, else null
//   plugin:app|register_listener, plugin:app|remove_listener   -> null
//   plugin:event|listen                -> a number; plugin:event|unlisten -> null (the bridge's
//                                         listen() delivers events without either)
//
//   The window "main"; each call may name it with label? ("main"; any other label answers
//   "Window {label} not found"):
//   plugin:window|get_all_windows      -> ["main"]
//   plugin:window|scale_factor         -> number
//   plugin:window|inner_position, outer_position                      -> {x, y}
//   plugin:window|inner_size, outer_size                              -> {width, height}
//   plugin:window|is_fullscreen, is_minimized, is_maximized, is_focused, is_decorated,
//     is_resizable, is_maximizable, is_minimizable, is_closable, is_visible, is_enabled,
//     is_always_on_top                 -> true or false
//   plugin:window|title                -> text;   plugin:window|theme -> "light" or "dark"
//   plugin:window|current_monitor, primary_monitor                    -> Monitor or null
//   plugin:window|monitor_from_point {x, y}                           -> Monitor or null
//   plugin:window|available_monitors   -> [Monitor]
//       Monitor = {name (text or null), position {x, y}, size {width, height},
//                  workArea {position {x, y}, size {width, height}}, scaleFactor}
//   plugin:window|cursor_position      -> {x, y}
//   plugin:window|center, maximize, unmaximize, internal_toggle_maximize  -> null
//   plugin:window|set_size {width, height}                            -> null
//   plugin:window|set_min_size {width, height}                        -> null; with width
//     and height null (or left out) the minimum is removed. Sizes are numbers from 1 to 100000.
//   plugin:webview|get_all_webviews    -> [{label: "main", windowLabel: "main"}]
//   plugin:webview|webview_position    -> {x, y};   plugin:webview|webview_size -> {width, height}
//   plugin:webview|internal_toggle_devtools  -> null (this build carries no developer tools)
//
//   plugin:dialog|open {title?, multiple?, directory?, filters?, defaultPath?}
//       -> null when cancelled, else the chosen path, or with multiple a list of paths.
//       filters = [{name, extensions}] with extensions like ["png", "jpg"] ("*": any file);
//       defaultPath is a folder to start in, or a file to start at.
//   plugin:dialog|save {title?, defaultPath?, filters?}
//       -> null when cancelled, else the path to write. The dialog has asked before replacing
//       an existing file, and a typed name without an extension got the chosen filter's
//       first extension, so the caller may write to the path without asking again.
//   plugin:fs|read_dir {path}          -> [{name, isDirectory, isFile, isSymlink}], by name;
//       path is absolute and inside one of the asset scope's folders (names that begin with
//       a dot included); anything else is refused.
//   plugin:notification|is_permission_granted  -> true when a notification server answers
//   plugin:notification|request_permission     -> "granted" or "denied", asked afresh
//   plugin:notification|notify {title, body?}  -> null; title and body are shown as plain
//       text; with no notification server nothing is shown and the call still succeeds.
//   plugin:shell|open {path, with?}    -> null once the system's default handler has it.
//       path is an http:, https: or mailto: address or an absolute path; every other scheme
//       is refused, and so is `with` (opening with a named program).
//
// Nothing here names a GUI type: the desktop layer implements HostServices on GTK, and
// ScriptedHostServices (scripted_host_services.h) stands in for it in tests and the
// development host.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/outcome.h"

namespace korvane {

struct PixelPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const PixelPoint&) const = default;
};

struct PixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// A size in logical pixels, each side 1 to 100000.
struct LogicalSize {
  int width = 0;
  int height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct MonitorInfo {
  std::optional<std::string> name;
  PixelPoint position;
  PixelSize size;
  // The part not taken by panels and docks.
  PixelPoint work_position;
  PixelSize work_size;
  double scale_factor = 1;
  bool primary = false;
  bool operator==(const MonitorInfo&) const = default;
};

// What the page may read about the window "main".
struct WindowFacts {
  double scale_factor = 1;
  PixelPoint inner_position;  // the content area's top-left corner on the screen
  PixelPoint outer_position;  // the frame's
  PixelSize inner_size;
  PixelSize outer_size;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = false;
  bool enabled = true;
  bool always_on_top = false;
  std::string title;
  bool dark_theme = false;
};

enum class WindowChange { Center, Maximize, Unmaximize, ToggleMaximize };

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" matches every file
  bool operator==(const DialogFilter&) const = default;
};

struct OpenDialogRequest {
  std::optional<std::string> title;
  bool multiple = false;
  bool directory = false;
  std::vector<DialogFilter> filters;
  std::optional<std::string> default_path;
  bool operator==(const OpenDialogRequest&) const = default;
};

struct SaveDialogRequest {
  std::optional<std::string> title;
  std::vector<DialogFilter> filters;
  std::optional<std::string> default_path;
  bool operator==(const SaveDialogRequest&) const = default;
};

struct NotificationRequest {
  std::string title;
  std::optional<std::string> body;
  bool operator==(const NotificationRequest&) const = default;
};

// What the opener hands to the system, checked by run_host_command: a web or mail address,
// or an absolute path.
struct OpenTarget {
  enum class Kind { Address, Path };
  Kind kind = Kind::Address;
  std::string text;
  bool operator==(const OpenTarget&) const = default;
};

class HostServices {
 public:
  virtual ~HostServices() = default;

  // The version of the web engine that shows the page.
  virtual std::string framework_version() = 0;

  // --- the window "main": called on the application's main thread ---
  // Nothing once the window no longer exists.
  virtual std::optional<WindowFacts> window_facts() = 0;
  virtual std::vector<MonitorInfo> monitors() = 0;
  virtual PixelPoint cursor_position() = 0;
  virtual void change_window(WindowChange change) = 0;
  virtual void set_window_size(LogicalSize size) = 0;
  // Nothing removes the minimum.
  virtual void set_window_min_size(std::optional<LogicalSize> size) = 0;

  // --- asynchronous services: called on the main thread; `done` runs once, on any thread ---
  // Nothing when the user cancelled; else the chosen paths (one unless `multiple`).
  using PathsDone = std::function<void(std::optional<std::vector<std::string>>)>;
  virtual void open_dialog(const OpenDialogRequest& request, PathsDone done) = 0;
  // Nothing when the user cancelled; else the path to write, confirmed and completed as the
  // save dialog's command says.
  using PathDone = std::function<void(std::optional<std::string>)>;
  virtual void save_dialog(const SaveDialogRequest& request, PathDone done) = 0;
  // Whether a notification server answers on the session bus.
  virtual void notification_server_answers(std::function<void(bool)> done) = 0;
  // Shows the notification as plain text; with no server nothing shows and it succeeds.
  using OutcomeDone = std::function<void(platform::Outcome)>;
  virtual void show_notification(const NotificationRequest& request, OutcomeDone done) = 0;
  // Hands an address or a path to the system's default handler for it.
  virtual void open_with_system(const OpenTarget& target, OutcomeDone done) = 0;
};

}  // namespace korvane
