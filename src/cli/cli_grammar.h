#pragma once

#include <cstdint>
#include <string>

#include "cli/command_spec.h"

namespace korvane::cli {

// The grammar of korvane-cli: the top level with `convert` and `info`. Building twice gives
// the same grammar. The parser adds its own help and version switches and `help`.
CommandSpec build_cli_command();

// Adds the seventeen arguments of `convert` in help order, and the `resize` group.
CommandSpec define_convert_args(CommandSpec convert);

// The exit-codes-and-examples text as a command's after-help, and its twin for the long help.
CommandSpec exit_codes_help_text(CommandSpec command);
CommandSpec exit_codes_long_help_text(CommandSpec command);

// The default texts shown for --quality and --speed, made once per process.
const std::string& default_quality_text();
const std::string& default_speed_text();

inline constexpr const char* kCliName = "korvane-cli";
inline constexpr std::uint8_t kDefaultQuality = 80;
inline constexpr std::uint8_t kDefaultSpeed = 6;

}  // namespace korvane::cli
