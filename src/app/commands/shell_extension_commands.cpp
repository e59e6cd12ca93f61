/*
 * Answers the shell extension commands from one status source; no handler here registers or
 * removes anything.
 */
#include "app/commands/shell_extension_commands.h"

#include "integration/commands/shell_extension.h"

namespace korvane {
namespace {

// Shared by the get and set commands, so both answer in the same JSON form, with the status asked
// for anew on each call.
CommandReply status_reply() { return CommandReply::value(write_shell_extension_status_json(shell_extension_status())); }

const CommandSpec kCommands[] = {
    {"get_shell_extension_status", RunMode::Task, [](Application&, const CommandArgs&) { return status_reply(); }},
    {"is_shell_extension_registered", RunMode::Task,
     [](Application&, const CommandArgs&) { return CommandReply::value("false"); }},
    {"set_shell_extension", RunMode::Task,
     [](Application&, const CommandArgs& args) -> CommandReply {
       KV_ARG(enabled, args.required<bool>("enabled"));
       (void)enabled;  // read so that a malformed call is refused; there is nothing to change
       // The reply carries the reported status, whichever value was asked for.
       return status_reply();
     }},
};

}  // namespace

std::span<const CommandSpec> shell_extension_commands() { return kCommands; }

}  // namespace korvane
