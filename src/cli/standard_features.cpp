/*
 * Extends a command tree with the built-in help and version arguments and the help subcommand.
 * with_standard_features works from the leaves up, and long_help_exists decides which wording a
 * command's help argument gets. It should run once per tree, since a second pass would append the
 * same entries again.
 */
#include "cli/standard_features.h"

#include <utility>

namespace korvane::cli {
namespace {

ArgSpec help_arg(bool long_form_differs) {
  ArgSpec arg;
  arg.id = "help";
  arg.short_name = 'h';
  arg.long_name = "help";
  arg.kind = ValueKind::Help;
  if (long_form_differs) {
    arg.help = "Print help (see more with '--help')";
    arg.long_help = "Print help (see a summary with '-h')";
  } else {
    arg.help = "Print help";
  }
  return arg;
}

ArgSpec version_arg() {
  ArgSpec arg;
  arg.id = "version";
  arg.short_name = 'V';
  arg.long_name = "version";
  arg.kind = ValueKind::Version;
  arg.help = "Print version";
  return arg;
}

CommandSpec help_command() {
  CommandSpec help;
  help.name = "help";
  help.about = "Print this message or the help of the given subcommand(s)";
  help.is_help_command = true;
  ArgSpec names;
  names.id = "subcommand";
  names.value_name = "COMMAND";
  names.kind = ValueKind::Path;
  names.help = "Print help for the subcommand(s)";
  names.multiple = true;
  help.args.push_back(std::move(names));
  return help;
}

}  // namespace

bool long_help_exists(const CommandSpec& command) {
  if (!command.long_about.empty() || !command.after_long_help.empty()) return true;
  for (const ArgSpec& arg : command.args) {
    // The help argument is skipped because its own long text exists only when other long help
    // does; the answer therefore stays the same after the argument was added.
    if (arg.kind != ValueKind::Help && !arg.long_help.empty()) return true;
  }
  return false;
}

CommandSpec with_standard_features(CommandSpec command) {
  for (CommandSpec& sub : command.subcommands) sub = with_standard_features(std::move(sub));
  // The command is inspected before the new argument joins its list.
  command.args.push_back(help_arg(long_help_exists(command)));
  if (!command.version.empty()) command.args.push_back(version_arg());
  // Comes after the recursion, so the added help command is not itself expanded and gets no
  // arguments beyond its own.
  if (!command.subcommands.empty()) command.subcommands.push_back(help_command());
  return command;
}

}  // namespace korvane::cli
