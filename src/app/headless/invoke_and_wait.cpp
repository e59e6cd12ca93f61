/*
 * Turns the asynchronous dispatcher into a blocking call by giving it a responder that fulfils a
 * promise, then waiting on the future up to the timeout.
 */
#include "app/headless/invoke_and_wait.h"

#include <future>
#include <memory>
#include <utility>

#include "app/dispatch/invoke_handler.h"

namespace korvane {

InvokeOutcome invoke_and_wait(HeadlessApp& app, const CommandTable& table, std::string command, json::Value args,
                              std::chrono::milliseconds timeout) {
  InvokeOutcome outcome;
  const std::size_t first_event = app.recorded_events().count();
  // Shared with the responder, since a late reply can arrive after a timeout has ended this
  // function and its locals.
  auto reply = std::make_shared<std::promise<CommandReply>>();
  // The events are taken when the reply is sent, before the caller can see it.
  auto events = std::make_shared<std::vector<platform::RecordedEvent>>();
  std::future<CommandReply> arrived = reply->get_future();
  Invocation invocation{command, std::move(args), Responder([&app, reply, events, first_event](CommandReply r) {
                          auto all = app.recorded_events().events();
                          // With 3 events recorded before the call, the copy starts at index 3,
                          // the fourth event.
                          if (all.size() > first_event) events->assign(all.begin() + static_cast<long>(first_event), all.end());
                          reply->set_value(std::move(r));
                        })};
  outcome.known = invoke_handler(app, table, invocation);
  if (!outcome.known) {
    outcome.answered = true;
    outcome.reply = CommandReply::error(command_not_found(command));
    // Using up the responder here keeps its destruction from sending the lost-task error.
    invocation.responder.reply(outcome.reply);
    return outcome;
  }
  if (arrived.wait_for(timeout) != std::future_status::ready) return outcome;
  outcome.answered = true;
  outcome.reply = arrived.get();
  outcome.events = std::move(*events);
  return outcome;
}

}  // namespace korvane
