/*
 * Decides whether a page's window may run a framework operation. A command name is first split by
 * parse_host_command into a plugin and an operation; capability_allows then looks up the window
 * and that pair in the fixed tables here, and host_operation_refusal words the answer when the
 * lookup fails. The tables are constant and the functions keep no state between calls. Whatever is
 * not listed is refused, so a new page feature that needs another operation needs a row here.
 */
#include "context/capability.h"

namespace korvane {
namespace {

constexpr std::string_view kWindows[] = {"main"};

// The operations of the capability, by the rows they come from.
constexpr HostOperation kAllowed[] = {
    // application information (the default set): version, names, identifier, listeners
    {"app", "version"}, {"app", "name"}, {"app", "framework_version"}, {"app", "identifier"},
    {"app", "bundle_type"}, {"app", "register_listener"}, {"app", "remove_listener"},
    // webview (the default set)
    {"webview", "get_all_webviews"}, {"webview", "webview_position"}, {"webview", "webview_size"},
    {"webview", "internal_toggle_devtools"},
    // window, reading (the default set, with the title-bar double-click)
    {"window", "get_all_windows"}, {"window", "scale_factor"}, {"window", "inner_position"},
    {"window", "outer_position"}, {"window", "inner_size"}, {"window", "outer_size"},
    {"window", "is_fullscreen"}, {"window", "is_minimized"}, {"window", "is_maximized"},
    {"window", "is_focused"}, {"window", "is_decorated"}, {"window", "is_resizable"},
    {"window", "is_maximizable"}, {"window", "is_minimizable"}, {"window", "is_closable"},
    {"window", "is_visible"}, {"window", "is_enabled"}, {"window", "is_always_on_top"},
    {"window", "title"}, {"window", "theme"}, {"window", "current_monitor"},
    {"window", "primary_monitor"}, {"window", "monitor_from_point"}, {"window", "available_monitors"},
    {"window", "cursor_position"}, {"window", "internal_toggle_maximize"},
    // window, changing
    {"window", "center"}, {"window", "maximize"}, {"window", "unmaximize"}, {"window", "set_size"},
    {"window", "set_min_size"},
    // events
    {"event", "listen"}, {"event", "unlisten"},
    // dialogs
    {"dialog", "open"}, {"dialog", "save"},
    // file system: listing a folder inside the scope folders
    {"fs", "read_dir"},
    // notifications
    {"notification", "is_permission_granted"}, {"notification", "request_permission"},
    {"notification", "notify"},
    // shell
    {"shell", "open"},
};

// Holds views of the two tables above, whose static storage keeps the spans valid for the whole
// run.
const Capability kMainCapability{"default", kWindows, kAllowed};

}  // namespace

const Capability& main_window_capability() { return kMainCapability; }

// Returns views into `command`, so the caller's text must outlive the result.
// "plugin:window|set_size" gives {"window", "set_size"}.
std::optional<HostOperation> parse_host_command(std::string_view command) {
  constexpr std::string_view kPrefix = "plugin:";
  // substr clamps to the text's length, so a command shorter than the prefix compares unequal
  // instead of reading past its end.
  if (command.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  command.remove_prefix(kPrefix.size());
  const std::size_t bar = command.find('|');
  // Both halves must be non-empty: "plugin:|open" and "plugin:shell|" are refused. Only the first
  // bar splits, so a later one stays in the operation and then matches no row.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == command.size()) return std::nullopt;
  return HostOperation{command.substr(0, bar), command.substr(bar + 1)};
}

// The window is checked before the operation, and both comparisons are exact and case-sensitive.
// An empty window list therefore allows nothing.
bool capability_allows(const Capability& capability, std::string_view window, const HostOperation& operation) {
  bool window_listed = false;
  for (std::string_view listed : capability.windows) window_listed = window_listed || listed == window;
  if (!window_listed) return false;
  for (const HostOperation& allowed : capability.allowed) {
    if (allowed.plugin == operation.plugin && allowed.operation == operation.operation) return true;
  }
  return false;
}

// For {"shell", "open"} the text is "shell.open not allowed".
std::string host_operation_refusal(const HostOperation& operation) {
  std::string text(operation.plugin);
  text += '.';
  text += operation.operation;
  text += " not allowed";
  return text;
}

}  // namespace korvane
