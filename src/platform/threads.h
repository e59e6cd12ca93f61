#pragma once

#include <cstddef>
#include <functional>
#include <memory>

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

// The number of processors currently online, or 0 when the system cannot tell.
unsigned online_processor_count();

}  // namespace korvane::platform
