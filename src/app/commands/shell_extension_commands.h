#pragma once

#include <span>

#include "app/dispatch/command_table.h"

namespace korvane {

// get_shell_extension_status, is_shell_extension_registered, set_shell_extension.
std::span<const CommandSpec> shell_extension_commands();

}  // namespace korvane
