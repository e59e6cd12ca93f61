/*
 * Finds a call's entry in the table, runs its handler on the calling thread or a pool as the mode
 * says, and sends the result through the call's responder.
 */
#include "app/dispatch/invoke_handler.h"

#include <memory>
#include <utility>

#include "app/application.h"

namespace korvane {
namespace {

CommandReply run_handler(Application& app, const CommandSpec& spec, const Invocation& invocation) {
  if (spec.handler == nullptr) return CommandReply::error(command_not_available_yet(spec.name));
  return reply_catching_faults([&] {
    const CommandArgs args(spec.name, invocation.args);
    return spec.handler(app, args);
  });
}

}  // namespace

bool invoke_handler(Application& app, const CommandTable& table, Invocation& invocation) {
  const CommandSpec* spec = table.find(invocation.command);
  if (spec == nullptr) return false;
  if (spec->mode == RunMode::Sync) {
    invocation.responder.reply(run_handler(app, *spec, invocation));
    return true;
  }
  // Copies of the task share one invocation through the pointer. spec points into the table and
  // app is a reference, so both must outlive the task.
  auto task = [&app, spec, call = std::make_shared<Invocation>(std::move(invocation))] {
    call->responder.reply(run_handler(app, *spec, *call));
  };
  if (spec->mode == RunMode::Blocking) {
    app.spawn_blocking(std::move(task));
  } else {
    app.spawn_task(std::move(task));
  }
  return true;
}

void dispatch_page_call(Application& app, const CommandTable& table, Invocation invocation) {
  if (!invoke_handler(app, table, invocation)) {
    // After false the invocation has not been moved from, so its name is still readable here.
    invocation.responder.reply(CommandReply::error(command_not_found(invocation.command)));
  }
}

}  // namespace korvane
