#pragma once

#include <chrono>
#include <functional>

namespace korvane {

class Application;

// What the open-files emitter needs of time and threads, so tests can run it on a fake
// clock: the monotonic time, a sleep, and the start of an emitter task.
class OpenFilesClock {
 public:
  virtual ~OpenFilesClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
  // Starts the emitter task; the real clock puts it on the blocking pool (it sleeps).
  virtual void start(Application& app, std::function<void()> task) = 0;
};

// The steady clock, a real sleep and the application's blocking pool.
OpenFilesClock& system_open_files_clock();

}  // namespace korvane
