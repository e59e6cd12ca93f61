#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/dispatch/invocation.h"
#include "app/host/scripted_host_services.h"
#include "context/app_context.h"
#include "json/value.h"

namespace korvane::devhost {

// The window-only services of the page, scripted: host commands go through the window's own
// router (capability, argument checks, opener targets, folder scope) to the scripted host
// services, which answer from a queue of dialog answers and a notification-server flag; every
// call (host commands and page commands alike) is written to a log the tests read.
class ScriptedHost {
 public:
  ScriptedHost();

  // Answers one host command ("plugin:<plugin>|<operation>") as the window does.
  void run(Application& app, std::string command, json::Value args, Responder responder);

  // The next open and save dialogs answer these, in order: a path, a list of paths, or null
  // for a cancelled dialog; an empty queue answers null.
  void queue_dialog_answers(std::vector<json::Value> answers);
  // Whether a notification server answers (then permission is granted and notifications show).
  void set_notification_permission(bool granted);

  // A page command started; the returned index closes its entry.
  std::size_t command_started(std::string_view name, const json::Value& args);
  void command_ended(std::size_t entry, bool ok);

  // The log as a JSON array of {kind, name, args, started, ended, ok}; times in milliseconds
  // since the host started.
  std::string log_json();

 private:
  struct Entry {
    std::string kind;
    std::string name;
    json::Value args;
    double started = 0;
    double ended = -1;
    bool ok = true;
  };
  double now() const;
  std::size_t log_started(std::string kind, std::string name, const json::Value& args);

  const std::chrono::steady_clock::time_point start_;
  AppContext context_;
  ScriptedHostServices services_;
  std::mutex mutex_;
  std::vector<Entry> log_;
};

}  // namespace korvane::devhost
