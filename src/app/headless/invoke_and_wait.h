#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/dispatch/command_table.h"
#include "app/headless/headless_app.h"
#include "json/value.h"
#include "platform/command_reply.h"
#include "platform/recording_emitter.h"

namespace korvane {

// What one call through the dispatcher gave.
struct InvokeOutcome {
  bool known = false;  // false: the name is not a command (the reply is "Command {} not found")
  bool answered = false;  // false: no reply came within the time
  CommandReply reply = CommandReply::null();
  // The events emitted from the start of the call until its reply.
  std::vector<platform::RecordedEvent> events;
};

// Calls one command the way the page does and waits for its reply.
InvokeOutcome invoke_and_wait(HeadlessApp& app, const CommandTable& table, std::string command, json::Value args,
                              std::chrono::milliseconds timeout = std::chrono::minutes(10));

}  // namespace korvane
