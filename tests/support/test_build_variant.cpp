// The tests' build of Korvane: its updates are signed with a key the build made
// (tests/update-build/update.pub) and fetched from KORVANE_TEST_UPDATE_ENDPOINT; with
// KORVANE_TEST_INVOKE it calls that page command once the setup is done and prints the reply
// ("invoke NAME: ok JSON" or "invoke NAME: error TEXT") on standard output.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/commands/command_list.h"
#include "app/dispatch/invoke_handler.h"
#include "build_variant.h"
#include "context/app_context.h"
#include "test_update_key.h"

namespace korvane {

void adjust_updater_config(UpdaterConfig& config) {
  config.public_key = kTestUpdatePublicKey;
  const char* endpoint = std::getenv("KORVANE_TEST_UPDATE_ENDPOINT");
  config.endpoint = endpoint != nullptr ? endpoint : "";
}

void after_setup(Application& app) {
  const char* command = std::getenv("KORVANE_TEST_INVOKE");
  if (command == nullptr) return;
  const std::string name = command;
  Invocation invocation{name, json::Object(), Responder([name](CommandReply reply) {
                          std::printf("invoke %s: %s %s\n", name.c_str(), reply.ok() ? "ok" : "error",
                                      reply.text().c_str());
                          std::fflush(stdout);
                        })};
  dispatch_page_call(app, default_command_table(), std::move(invocation));
}

}  // namespace korvane
