#pragma once

#include <span>

#include "app/dispatch/command_table.h"

namespace korvane {

// get_initial_files, get_initial_file, check_for_updates_now, install_update_now,
// get_third_party_notices.
std::span<const CommandSpec> integration_commands();

}  // namespace korvane
