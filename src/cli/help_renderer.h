#pragma once

#include <string>

#include "cli/command_spec.h"
#include "cli/styled_text.h"

namespace korvane::cli {

// How an argument is named in help and errors: "--quality <QUALITY>", "--recursive",
// "<PATH>...", "[COMMAND]...".
std::string arg_display(const ArgSpec& arg);

// "korvane-cli convert [OPTIONS] <PATH>..." for a command shown under the name `bin`.
StyledText render_usage(const CommandSpec& command, const std::string& bin);
// The same after the heading "Usage:".
StyledText render_usage_with_title(const CommandSpec& command, const std::string& bin);

// The help of a command (with the parser's standard features added), ending in a line feed.
// The long form is used only when it says more than the short one.
StyledText render_help(const CommandSpec& command, const std::string& bin, bool long_form);

// "korvane-cli 1.1.0" and a line feed: always the command's own name.
std::string render_version(const CommandSpec& command);

}  // namespace korvane::cli
