#pragma once

// The router of the host commands (the list and their shapes: host_services.h).

#include <string_view>

#include "app/dispatch/invocation.h"
#include "app/host/host_services.h"

namespace korvane {

class Application;
struct AppContext;

// What answers the host commands of one window: the application (its main thread and
// blocking pool, and the asset scope whose folders bound the folder listing), the context
// (identity and capability) and the services. All three outlive the calls.
struct HostEnvironment {
  Application& app;
  const AppContext& context;
  HostServices& services;
};

// Answers one host command through its responder, exactly once: refused outside the
// capability or with malformed arguments; window, dialog and opener work on the main
// thread, the folder listing on the blocking pool; the rest as the services answer.
void run_host_command(const HostEnvironment& host, Invocation invocation);

}  // namespace korvane
