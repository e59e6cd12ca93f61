/*
 * Carries watcher messages from any number of senders to one receiver through a shared state
 * guarded by its mutex. The state counts the live senders and notes whether the receiver still
 * exists, so each side can tell when the other is gone. Messages left in the queue are still
 * delivered after the last sender goes; only then does waiting report Closed.
 */
#include "watch/watcher/work_channel.h"

namespace korvane {

WorkChannelSender::WorkChannelSender(std::shared_ptr<detail::WorkChannelState> state) : state_(std::move(state)) {
  if (state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
}

WorkChannelSender::WorkChannelSender(const WorkChannelSender& other) : WorkChannelSender(other.state_) {}

WorkChannelSender& WorkChannelSender::operator=(const WorkChannelSender& other) {
  if (this != &other) {
    // The copy is counted before the old state is released. With two senders on one channel the
    // count goes 2, 3, 2, so it can't touch zero and close the channel midway.
    WorkChannelSender copy(other);
    *this = std::move(copy);
  }
  return *this;
}

WorkChannelSender& WorkChannelSender::operator=(WorkChannelSender&& other) noexcept {
  if (this != &other) {
    reset();
    // The count stays as it is: the moved-from sender has no state left and won't count itself
    // out.
    state_ = std::move(other.state_);
  }
  return *this;
}

WorkChannelSender::~WorkChannelSender() { reset(); }

void WorkChannelSender::reset() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    // Wakes a receiver that waits without a message, so it can see the channel is closed.
    if (--state_->senders == 0) state_->ready.notify_all();
  }
  // Done after the lock is released, because this may destroy the state along with its mutex.
  state_.reset();
}

void WorkChannelSender::send(WatcherMessage message) const {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  if (!state_->receiver_alive) return;
  state_->messages.push_back(std::move(message));
  state_->ready.notify_one();
}

WorkReceiver& WorkReceiver::operator=(WorkReceiver&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

WorkReceiver::~WorkReceiver() { release(); }

void WorkReceiver::release() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_alive = false;
  // Nobody can take these any more, and remaining senders would otherwise keep them alive.
  state_->messages.clear();
}

std::optional<WatcherMessage> WorkReceiver::try_receive() {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mutex);
  if (state_->messages.empty()) return std::nullopt;
  WatcherMessage message = std::move(state_->messages.front());
  state_->messages.pop_front();
  return message;
}

WorkReceiver::Wait WorkReceiver::receive_until(std::optional<std::chrono::steady_clock::time_point> deadline,
                                               WatcherMessage& out) {
  if (!state_) return Wait::Closed;
  std::unique_lock lock(state_->mutex);
  const auto arrived = [&] { return !state_->messages.empty() || state_->senders == 0; };
  if (deadline) {
    // False only if the condition still fails at the deadline, so a waiting message is returned
    // even when the deadline has already passed.
    if (!state_->ready.wait_until(lock, *deadline, arrived)) return Wait::TimedOut;
  } else {
    state_->ready.wait(lock, arrived);
  }
  // Woken with an empty queue, so the sender count must be zero.
  if (state_->messages.empty()) return Wait::Closed;
  out = std::move(state_->messages.front());
  state_->messages.pop_front();
  return Wait::Message;
}

WorkChannel make_work_channel() {
  auto state = std::make_shared<detail::WorkChannelState>();
  WorkChannel channel{WorkChannelSender(state), WorkReceiver(state)};
  return channel;
}

}  // namespace korvane
