#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

// One framework operation the page may ask for: a plugin and one of its operations, as the
// page names them in a host command "plugin:<plugin>|<operation>".
struct HostOperation {
  std::string_view plugin;
  std::string_view operation;
};

// The single capability: the windows it applies to and exactly the operations it allows.
struct Capability {
  std::string_view identifier;
  std::span<const std::string_view> windows;
  std::span<const HostOperation> allowed;
};

// The capability of the window "main".
const Capability& main_window_capability();

// The plugin and operation of a host command name ("plugin:window|set_size"); nothing for a
// name of another form.
std::optional<HostOperation> parse_host_command(std::string_view command);

// Whether the capability lets this window call this operation.
bool capability_allows(const Capability& capability, std::string_view window, const HostOperation& operation);

// The refusal text for an operation outside the capability.
std::string host_operation_refusal(const HostOperation& operation);

}  // namespace korvane
