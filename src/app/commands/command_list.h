#pragma once

#include "app/dispatch/command_table.h"

namespace korvane {

// The table of the page's 39 commands with every handler that exists; the table lives until
// the process ends.
const CommandTable& default_command_table();

}  // namespace korvane
