/*
 * Lays the specs of each command group over a table that starts with the bare names, and hands out
 * that one shared table.
 */
#include "app/commands/command_list.h"

#include "app/commands/conversion_commands.h"
#include "app/commands/integration_commands.h"
#include "app/commands/picture_commands.h"
#include "app/commands/settings_commands.h"
#include "app/commands/shell_extension_commands.h"
#include "app/commands/watch_commands.h"
#include "app/dispatch/command_names.h"

namespace korvane {

const CommandTable& default_command_table() {
  // Filled on the first call, while other threads arriving meanwhile wait; a group with an unknown
  // name makes add() throw here.
  static const CommandTable table = [] {
    CommandTable made(kCommandNames);
    // One line per command group.
    made.add(conversion_commands());
    made.add(picture_commands());
    made.add(settings_commands());
    made.add(shell_extension_commands());
    made.add(integration_commands());
    made.add(watch_commands());
    return made;
  }();
  return table;
}

}  // namespace korvane
