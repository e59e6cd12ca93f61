#pragma once

#include <functional>
#include <memory>
#include <string>

#include "json/value.h"
#include "platform/command_reply.h"

namespace korvane {

// The one-shot way back to the page for one call. Copies share it: the first reply goes
// out, later ones are dropped. When the last copy goes away unanswered (a task lost before
// it replied), the call is rejected with "Internal error: background task failed (the task
// ended without replying)", so every known call gets exactly one reply.
class Responder {
 public:
  using Send = std::function<void(CommandReply)>;
  explicit Responder(Send send);

  void reply(CommandReply reply) const;
  bool replied() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// One call from the page: the command name, its arguments (an object; null when the page
// sent none) and the responder.
struct Invocation {
  std::string command;
  json::Value args;
  Responder responder;
};

}  // namespace korvane
