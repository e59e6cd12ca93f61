/*
 * Finds a subcommand by name or an argument by id with an exact, case-sensitive scan. The pointer
 * refers into this spec's own vectors; it is null when nothing matches.
 */
#include "cli/command_spec.h"

namespace korvane::cli {

const CommandSpec* CommandSpec::find_subcommand(std::string_view wanted) const {
  for (const CommandSpec& sub : subcommands) {
    if (sub.name == wanted) return &sub;
  }
  return nullptr;
}

const ArgSpec* CommandSpec::find_arg(std::string_view wanted_id) const {
  for (const ArgSpec& arg : args) {
    if (arg.id == wanted_id) return &arg;
  }
  return nullptr;
}

}  // namespace korvane::cli
