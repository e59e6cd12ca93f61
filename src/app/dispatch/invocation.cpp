/*
 * Settles each call through one atomic flag shared by the copies of its responder: whoever sets it
 * first, a reply or the end of the shared part, does the sending.
 */
#include "app/dispatch/invocation.h"

#include <atomic>
#include <utility>

namespace korvane {

struct Responder::Shared {
  explicit Shared(Send s) : send(std::move(s)) {}
  ~Shared() {
    if (done.exchange(true) || !send) return;
    // An exception must not leave a destructor, so a failing send is dropped.
    try {
      send(CommandReply::error(background_task_failed("the task ended without replying")));
    } catch (...) {
    }
  }
  Send send;
  std::atomic<bool> done{false};
};

Responder::Responder(Send send) : shared_(std::make_shared<Shared>(std::move(send))) {}

void Responder::reply(CommandReply reply) const {
  if (shared_->done.exchange(true)) return;
  if (shared_->send) shared_->send(std::move(reply));
}

bool Responder::replied() const { return shared_->done.load(); }

}  // namespace korvane
