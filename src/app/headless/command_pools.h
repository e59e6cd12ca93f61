#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/task_pools.h"

namespace korvane {

// The task pool and the blocking pool of an application that runs commands without the
// desktop window (HeadlessApp, the page's development host). Ended first when the
// application goes away, since their work may use everything else; work posted after that
// runs on the caller's thread.
class CommandPools {
 public:
  CommandPools();
  ~CommandPools() { shut_down(); }
  CommandPools(const CommandPools&) = delete;
  CommandPools& operator=(const CommandPools&) = delete;

  void spawn_task(std::function<void()> task);
  void spawn_blocking(std::function<void()> body);
  // Waits for the work already started and ends the pools.
  void shut_down();

 private:
  std::mutex mutex_;
  std::unique_ptr<platform::TaskPool> tasks_;
  std::unique_ptr<platform::BlockingPool> blocking_;
};

}  // namespace korvane
