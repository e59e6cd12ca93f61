#pragma once

// The frame every conversion command follows: the command checks its arguments on the
// calling thread, then its body (file and picture work) runs on the blocking pool while the
// caller waits, and the body's outcome becomes the reply.

#include <functional>
#include <string>
#include <string_view>

#include "platform/command_reply.h"

namespace korvane {

// What a body comes to: the command's reply value (compact JSON) or its message text.
using ConversionOutcome = CommandReply;

// Hands a body to the blocking pool. The pool runs it once, or destroys it unrun when it
// cannot run it.
using BlockingSpawn = std::function<void(std::function<void()> body)>;

// "Internal error: background task failed ({cause})": the reply when a body could not
// deliver an outcome.
std::string background_task_failed_text(std::string_view cause);

// Runs `body` on the blocking pool and waits for it. The body's outcome is the reply; an
// exception escaping the body, or a body the pool dropped unrun, gives the
// background-task text with the exception's own text (or what happened to the body).
CommandReply run_blocking_command(const BlockingSpawn& spawn, std::function<ConversionOutcome()> body);

}  // namespace korvane
