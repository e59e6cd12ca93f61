/*
 * Answers the page about initial files, updates and third-party notices. File texts and notices
 * are encoded as JSON here, while the update functions' results are returned as they come.
 */
#include "app/commands/integration_commands.h"

#include "integration/notices/third_party_notices.h"
#include "integration/open_files/open_files.h"
#include "integration/update/update_commands.h"
#include "json/writer.h"

namespace korvane {
namespace {

const CommandSpec kCommands[] = {
    {"get_initial_files", RunMode::Task,
     [](Application& app, const CommandArgs&) {
       // Each text goes through the writer, which makes it a JSON string; with no files the reply
       // is an empty array, not null.
       json::Writer w;
       w.begin_array();
       for (const std::string& text : take_initial_files(app)) w.string(text);
       w.end_array();
       return CommandReply::value(w.take());
     }},
    {"get_initial_file", RunMode::Task,
     [](Application& app, const CommandArgs&) {
       const std::optional<std::string> first = take_initial_file(app);
       // Null stands for no file, unlike the list command above, which answers with an empty
       // array.
       if (!first) return CommandReply::null();
       json::Writer w;
       w.string(*first);
       return CommandReply::value(w.take());
     }},
    // Both wait on the network: off the task pool.
    {"check_for_updates_now", RunMode::Blocking,
     [](Application& app, const CommandArgs&) { return check_for_updates_now(app); }},
    {"install_update_now", RunMode::Blocking,
     [](Application& app, const CommandArgs&) { return install_update_now(app); }},
    {"get_third_party_notices", RunMode::Sync,
     [](Application&, const CommandArgs&) {
       json::Writer w;
       w.string(third_party_notices());
       return CommandReply::value(w.take());
     }},
};

}  // namespace

std::span<const CommandSpec> integration_commands() { return kCommands; }

}  // namespace korvane
