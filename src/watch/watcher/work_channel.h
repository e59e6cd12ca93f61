#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "watch/state/watch_state.h"
#include "watch/watcher/watcher_message.h"

namespace korvane {

namespace detail {
struct WorkChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<WatcherMessage> messages;
  std::size_t senders = 0;
  bool receiver_alive = true;
};
}  // namespace detail

// A sending side of the unbounded work channel. Copies are further senders; the channel
// closes for the receiver once every sender is gone. Sending never waits, and a message
// sent after the receiver went away is dropped.
class WorkChannelSender final : public WorkSender {
 public:
  WorkChannelSender() = default;
  explicit WorkChannelSender(std::shared_ptr<detail::WorkChannelState> state);
  WorkChannelSender(const WorkChannelSender& other);
  WorkChannelSender& operator=(const WorkChannelSender& other);
  WorkChannelSender(WorkChannelSender&& other) noexcept = default;
  WorkChannelSender& operator=(WorkChannelSender&& other) noexcept;
  ~WorkChannelSender() override;

  void send(WatcherMessage message) const;
  bool valid() const { return state_ != nullptr; }
  // Lets go of this side now.
  void reset();

 private:
  std::shared_ptr<detail::WorkChannelState> state_;
};

// The one receiving side.
class WorkReceiver {
 public:
  enum class Wait : std::uint8_t { Message, TimedOut, Closed };

  WorkReceiver() = default;
  explicit WorkReceiver(std::shared_ptr<detail::WorkChannelState> state) : state_(std::move(state)) {}
  WorkReceiver(WorkReceiver&&) noexcept = default;
  WorkReceiver& operator=(WorkReceiver&&) noexcept;
  WorkReceiver(const WorkReceiver&) = delete;
  WorkReceiver& operator=(const WorkReceiver&) = delete;
  ~WorkReceiver();

  // A message already waiting, or none (also when closed).
  std::optional<WatcherMessage> try_receive();
  // Waits until a message arrives, the deadline passes (none: no deadline) or every sender
  // is gone.
  Wait receive_until(std::optional<std::chrono::steady_clock::time_point> deadline, WatcherMessage& out);

 private:
  void release();
  std::shared_ptr<detail::WorkChannelState> state_;
};

struct WorkChannel {
  WorkChannelSender sender;
  WorkReceiver receiver;
};
WorkChannel make_work_channel();

}  // namespace korvane
