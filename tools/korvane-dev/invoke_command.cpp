// korvane-dev invoke COMMAND [JSON_ARGS]
// Runs one page command through the real dispatcher and managed states, with no window.
// Prints "event NAME PAYLOAD" for each event emitted until the command's task ends, then
// "ok REPLY" (status 0) or "error TEXT_AS_JSON_STRING" (status 1). Malformed JSON_ARGS, or
// arguments that are not an object, give status 2.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/commands/command_list.h"
#include "app/headless/headless_app.h"
#include "app/headless/invoke_and_wait.h"
#include "app/startup_states.h"
#include "dev_command.h"
#include "json/parse.h"
#include "json/writer.h"

namespace korvane::dev {
namespace {

constexpr const char* kUsage = "usage: korvane-dev invoke COMMAND [JSON_ARGS]\n";

int finish(int status) {
  // Threads the command started may run on (a watch, for one): end without waiting for
  // them and without running static destructors under them.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

int run(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  json::Value call_args = json::Object();
  if (args.size() == 2) {
    auto parsed = json::parse(args[1]);
    if (!parsed.ok()) {
      std::fprintf(stderr, "korvane-dev invoke: JSON_ARGS is not JSON: %s\n", parsed.error().text().c_str());
      return 2;
    }
    if (!parsed->is_object()) {
      std::fputs("korvane-dev invoke: JSON_ARGS must be an object\n", stderr);
      return 2;
    }
    call_args = std::move(parsed).value();
  }
  auto* app = new HeadlessApp(initial_managed_states({}));  // never destroyed: see finish()
  InvokeOutcome outcome = invoke_and_wait(*app, default_command_table(), args[0], std::move(call_args));
  for (const auto& event : outcome.events) {
    std::printf("event %s %s\n", event.name.c_str(), event.payload.c_str());
  }
  if (outcome.reply.ok()) {
    std::printf("ok %s\n", outcome.reply.text().c_str());
    return finish(0);
  }
  std::string quoted;
  json::append_quoted(quoted, outcome.reply.text());
  std::printf("error %s\n", quoted.c_str());
  return finish(1);
}

const DevCommandRegistration registration({"invoke", "invoke COMMAND [JSON_ARGS]", run});

}  // namespace
}  // namespace korvane::dev
