/*
 * Gives work to the pools while they exist and to the caller's thread afterwards, with one mutex
 * guarding both pointers.
 */
#include "app/headless/command_pools.h"

#include <utility>

namespace korvane {

CommandPools::CommandPools()
    : tasks_(std::make_unique<platform::TaskPool>(4)), blocking_(std::make_unique<platform::BlockingPool>()) {}

void CommandPools::spawn_task(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (tasks_) {
      tasks_->post(std::move(task));
      return;
    }
  }
  task();
}

void CommandPools::spawn_blocking(std::function<void()> body) {
  {
    std::lock_guard lock(mutex_);
    // post gets a copy, so body is still whole if refused.
    if (blocking_ && blocking_->post(body)) return;
  }
  body();
}

void CommandPools::shut_down() {
  std::unique_ptr<platform::TaskPool> tasks;
  std::unique_ptr<platform::BlockingPool> blocking;
  {
    std::lock_guard lock(mutex_);
    tasks = std::move(tasks_);
    blocking = std::move(blocking_);
  }
  // Ended outside the lock, so that finishing work can still spawn more without a deadlock.
  tasks.reset();
  blocking.reset();
}

}  // namespace korvane
