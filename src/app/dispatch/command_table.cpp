/*
 * Keeps one spec per known command name and looks it up by exact match. Names start without a
 * handler, and add() fills them in.
 */
#include "app/dispatch/command_table.h"

#include <stdexcept>

namespace korvane {

std::string command_not_available_yet(std::string_view name) {
  return "Command " + std::string(name) + " is not available yet";
}

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

CommandTable::CommandTable(std::span<const std::string_view> names) {
  // The null handler marks a name as known but not served; find() still returns its entry, unlike
  // for an unknown name.
  specs_.reserve(names.size());
  for (std::string_view name : names) specs_.push_back(CommandSpec{name, RunMode::Task, nullptr});
}

void CommandTable::add(std::span<const CommandSpec> group) {
  for (const CommandSpec& spec : group) {
    bool placed = false;
    for (CommandSpec& entry : specs_) {
      if (entry.name != spec.name) continue;
      // Overwrites the whole entry, so if a name is added twice the later spec wins.
      entry = spec;
      placed = true;
    }
    // Specs placed before the unknown name stay in the table when this throws.
    if (!placed) throw std::logic_error("not a command of the table: " + std::string(spec.name));
  }
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  for (const CommandSpec& spec : specs_) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

}  // namespace korvane
