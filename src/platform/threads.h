#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace korvane::platform {

// A started operating-system thread that must be joined. Made by `start_thread`.
class JoinableThread {
 public:
  virtual ~JoinableThread() = default;
  // Waits until the thread's body has returned. Called exactly once.
  virtual void join() = 0;
};

// Starts a thread running `body` with a stack of `stack_bytes`. Answers null when the
// system refuses to start it (the body is then never run).
std::unique_ptr<JoinableThread> start_thread(std::function<void()> body, std::size_t stack_bytes);

// A started thread that can be let go without waiting for it and that tells whether its
// body has returned. One that is neither joined nor detached is detached when the handle
// goes away: a handle never blocks, and it never ends the process by being destroyed.
class WorkerThread {
 public:
  // Starts `body` on a thread named `name` (at most 15 bytes are kept) with a stack of
  // `stack_bytes`. Answers null when the system refuses to start it, storing the refusal's
  // errno in `error` when one is given.
  static std::unique_ptr<WorkerThread> start(std::string name, std::function<void()> body, std::size_t stack_bytes,
                                             int* error = nullptr);

  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // True once the body has returned (or ended by an exception).
  bool finished() const { return done_->load(); }
  // Waits for the thread; nothing when it was already joined or detached.
  void join();
  // Lets the thread run on by itself; nothing when it was already joined or detached.
  void detach();

 private:
  WorkerThread() = default;
  std::shared_ptr<std::atomic<bool>> done_;
  unsigned long thread_ = 0;
  bool attached_ = false;
};

// The number of processors currently online, or 0 when the system cannot tell.
unsigned online_processor_count();

}  // namespace korvane::platform
