#pragma once

// The frame every conversion command follows. The dispatcher runs these commands on its
// blocking pool (RunMode::Blocking), so a batch holds one pool thread for its whole run and
// never a thread of the short-task pool. On that thread the command first checks its
// arguments (a refusal is the reply; nothing else runs), then runs its body through
// run_blocking_command, which turns the body's outcome, or a fault escaping it, into the
// reply; a command that sends an event after its body does so before it replies.

#include <functional>
#include <string>
#include <utility>

#include "converter/errors/app_error.h"
#include "converter/errors/result.h"
#include "platform/command_reply.h"

namespace korvane {

// What a body comes to: the command's reply value (compact JSON) or its message text.
using ConversionOutcome = CommandReply;

// Runs a command's body. Its outcome is the reply; a fault escaping it gives
// "Internal error: background task failed ({the fault's text})".
CommandReply run_blocking_command(const std::function<ConversionOutcome()>& body);

// A body's outcome from the result of its work: the error's text as the user reads it, or
// the reply value `to_json` writes of the result.
template <class T, class ToJson>
ConversionOutcome outcome_of(Result<T> result, ToJson&& to_json) {
  if (!result.ok()) return CommandReply::error(error_into_user_text(std::move(result).error()));
  return CommandReply::value(std::forward<ToJson>(to_json)(std::move(result).value()));
}

// The same for work whose result is the reply's JSON text already.
inline ConversionOutcome outcome_of(Result<std::string> json) {
  if (!json.ok()) return CommandReply::error(error_into_user_text(std::move(json).error()));
  return CommandReply::value(std::move(json).value());
}

}  // namespace korvane
