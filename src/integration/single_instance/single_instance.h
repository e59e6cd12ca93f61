#pragma once

// One running Korvane per user: the first launch holds an exclusive lock on "instance.lock"
// and serves "instance.sock" in the application's runtime folder; a later launch hands its
// working directory and arguments over through the socket and ends.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "integration/single_instance/launch_message.h"
#include "platform/fs.h"
#include "platform/threads.h"

namespace korvane {

inline constexpr std::chrono::milliseconds kLaunchReadLimit{2000};

// The holder of the instance: the lock, the listening socket and the thread that serves it.
class SingleInstance {
 public:
  struct AlreadyRunning {};
  // No instance could be made (no safe runtime folder, a socket path too long, a failed
  // bind): start as if alone.
  struct Unavailable {
    std::string reason;
  };
  using Acquired = std::variant<std::unique_ptr<SingleInstance>, AlreadyRunning, Unavailable>;

  // Takes the lock in `folder` (close-on-exec, so no child process keeps it) and, with it,
  // binds the socket afresh and listens; connections wait until serve() starts.
  static Acquired acquire(const std::filesystem::path& folder);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Serves the socket on a thread of its own: a peer of another user is refused; one
  // message (at most 8 MiB, read within 2 s) is taken, answered with the ack byte and handed
  // to `on_launch` (on that thread). False when the thread cannot be started.
  bool serve(std::function<void(LaunchMessage)> on_launch);

  // Stops serving, removes the socket file and closes the socket and the lock (before the
  // program replaces itself). Safe to call more than once.
  void release();
  // Takes the lock and the socket again after release(), serving as before; false when
  // another instance took them meanwhile or they cannot be made.
  bool retake();

  const std::filesystem::path& folder() const { return folder_; }

 private:
  explicit SingleInstance(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // Takes the lock and binds; an empty text on success.
  std::variant<std::monostate, AlreadyRunning, Unavailable> open();
  void serve_loop(int listen_fd, int wake_fd);
  void stop_serving();

  std::filesystem::path folder_;
  std::mutex mutex_;
  platform::UniqueFd lock_;
  platform::UniqueFd socket_;
  platform::UniqueFd wake_;  // an eventfd that ends the serving thread
  std::function<void(LaunchMessage)> on_launch_;
  std::unique_ptr<platform::WorkerThread> thread_;
};

// The second launch's side: connects to the running instance's socket (trying again for up
// to `connect_limit` while it is not there yet), sends the message and waits for the ack.
// An empty text on success, else why the hand-over failed.
std::string hand_over_launch(const std::filesystem::path& folder, const LaunchMessage& message,
                             std::chrono::milliseconds connect_limit = std::chrono::seconds(5),
                             std::chrono::milliseconds ack_limit = std::chrono::seconds(10));

}  // namespace korvane
