#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace korvane::platform {

// A started operating-system thread. Made by `start_thread`; joined when it goes away
// unless it was joined or detached before.
class JoinableThread {
 public:
  virtual ~JoinableThread() = default;
  // Waits until the thread's body has returned. Called at most once.
  virtual void join() = 0;
  // Whether the body has returned (the thread itself may be a moment from its end).
  virtual bool finished() const = 0;
  // Lets the thread run on unwatched; nothing waits for it any more.
  virtual void detach() = 0;
};

// Starts a thread running `body` with a stack of `stack_bytes`. Answers null when the
// system refuses to start it (the body is then never run).
std::unique_ptr<JoinableThread> start_thread(std::function<void()> body, std::size_t stack_bytes);
// The same, telling why a thread could not be started (the errno of the refusal).
std::unique_ptr<JoinableThread> start_thread_or_error(std::function<void()> body, std::size_t stack_bytes, int& error);

// The number of processors currently online, or 0 when the system cannot tell.
unsigned online_processor_count();

}  // namespace korvane::platform
