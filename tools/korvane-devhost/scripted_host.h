#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "platform/command_reply.h"

namespace korvane::devhost {

// The window-only services of the page, scripted: the host commands the window's capability
// allows answer from a queue of dialog answers and a permission flag, and every call (host
// commands and page commands alike) is written to a log the tests read.
class ScriptedHost {
 public:
  ScriptedHost();

  // Answers one host command ("plugin:<plugin>|<operation>"), or refuses it as the window does.
  CommandReply run(std::string_view command, const json::Value& args);

  // The next open and save dialogs answer these, in order; an empty queue answers null.
  void queue_dialog_answers(std::vector<json::Value> answers);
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
  CommandReply answer(std::string_view plugin, std::string_view operation, const json::Value& args);

  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::vector<Entry> log_;
  std::deque<json::Value> dialog_answers_;
  bool notifications_granted_ = true;
  bool maximized_ = false;
  int width_ = 1400;
  int height_ = 900;
};

}  // namespace korvane::devhost
