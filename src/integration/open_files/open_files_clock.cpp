/*
 * Gives the open-files emitter real time and a real thread. The task goes to the blocking pool
 * because it spends nearly all its time asleep.
 */
#include "integration/open_files/open_files_clock.h"

#include <thread>

#include "app/application.h"

namespace korvane {
namespace {

class SystemOpenFilesClock final : public OpenFilesClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
  void start(Application& app, std::function<void()> task) override { app.spawn_blocking(std::move(task)); }
};

}  // namespace

OpenFilesClock& system_open_files_clock() {
  // Made on the first call, which C++ keeps to one thread, and shared by all callers; it has no
  // fields, so concurrent use needs no lock.
  static SystemOpenFilesClock clock;
  return clock;
}

}  // namespace korvane
