#pragma once

// How a page command runs. Each command group has one file in src/app/commands/ listing its
// commands as CommandSpec entries:
//
//   {"set_shell_extension", RunMode::Task, [](Application& app, const CommandArgs& args) -> CommandReply {
//      KV_ARG(enabled, args.required<bool>("enabled"));   // refuses with the "invalid args" text
//      return CommandReply::value(...);                     // or CommandReply::error(sentence)
//    }},
//
// and default_command_table() (src/app/commands/command_list.cpp) adds the group. Until a
// command's entry is added, its name answers "Command {name} is not available yet".
//
// RunMode::Sync runs the handler on the calling thread before the dispatcher returns;
// RunMode::Task on the task pool (short work); RunMode::Blocking on the blocking pool
// (file and picture work; the pool grows, so slow calls never wait for each other).
// A handler that throws is answered "Internal error: background task failed ({what})".

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch/command_args.h"
#include "platform/command_reply.h"

namespace korvane {

class Application;

enum class RunMode { Sync, Task, Blocking };

using CommandHandler = CommandReply (*)(Application& app, const CommandArgs& args);

struct CommandSpec {
  std::string_view name;
  RunMode mode = RunMode::Task;
  CommandHandler handler = nullptr;
};

// The commands the dispatcher knows, by exact name.
class CommandTable {
 public:
  // Every name answers the stand-in reply until its handler is added.
  explicit CommandTable(std::span<const std::string_view> names);

  // Replaces the stand-ins of a group's commands. A name outside the table is a programming
  // error: std::logic_error.
  void add(std::span<const CommandSpec> group);

  // The entry of a name (exact, case-sensitive, whole name); null for an unknown name.
  const CommandSpec* find(std::string_view name) const;

  std::size_t size() const { return specs_.size(); }

 private:
  std::vector<CommandSpec> specs_;
};

// The reply of a known command whose handler has not been added.
std::string command_not_available_yet(std::string_view name);

// The framework's reply to a name that is not a command.
std::string command_not_found(std::string_view name);

}  // namespace korvane
