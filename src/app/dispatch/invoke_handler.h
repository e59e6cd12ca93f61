#pragma once

// The command dispatcher. Adding a page command: see command_table.h (one file per command
// group in src/app/commands/, one line in command_list.cpp).

#include "app/dispatch/command_table.h"
#include "app/dispatch/invocation.h"

namespace korvane {

class Application;

// Routes one call from the page. An unknown name answers false and leaves the invocation
// untouched and unanswered. A known one answers true at once and takes the invocation over:
// a Sync command has replied by then, any other runs as a task that replies exactly once
// (a stand-in, the handler's reply, or the internal-error text when the handler throws).
// The table must outlive the calls.
bool invoke_handler(Application& app, const CommandTable& table, Invocation& invocation);

// What the window does with a call: invoke_handler, and for an unknown name the reply
// "Command {name} not found".
void dispatch_page_call(Application& app, const CommandTable& table, Invocation invocation);

}  // namespace korvane
