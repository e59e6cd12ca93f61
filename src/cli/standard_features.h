#pragma once

#include "cli/command_spec.h"

namespace korvane::cli {

// Adds what every command gets from the argument parser itself: -h/--help on every command,
// -V/--version where a version is set, and a `help` subcommand beside other subcommands.
CommandSpec with_standard_features(CommandSpec command);

// Whether the long help (--help) says more than the short one (-h).
bool long_help_exists(const CommandSpec& command);

}  // namespace korvane::cli
