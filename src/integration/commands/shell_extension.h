#pragma once

#include <string>

namespace korvane {

// The file-manager integration, which this application does not offer: never available,
// never registered, and asking to change it changes nothing.
struct ShellExtensionStatus {
  bool available = false;
  bool registered = false;
};

ShellExtensionStatus shell_extension_status();

// {"available":false,"registered":false}
std::string write_shell_extension_status_json(const ShellExtensionStatus& status);

}  // namespace korvane
