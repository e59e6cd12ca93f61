#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/threads.h"

namespace korvane::platform {

// A fixed number of threads running short tasks in the order they were posted. Tasks must
// not wait for long: slow work belongs on a BlockingPool. An exception leaving a task is
// dropped. Going away, the pool runs what is still queued and waits for its threads.
class TaskPool {
 public:
  explicit TaskPool(unsigned threads, std::size_t stack_bytes = 2u << 20);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<JoinableThread>> threads_;
};

// Threads for bodies that block (file and picture work): a posted body starts at once on an
// idle thread or on a new one, up to `max_threads`, beyond which bodies wait in order.
// Threads left idle for `keep_alive` end. Going away, the pool waits for every body.
class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads = 512, std::size_t stack_bytes = 8u << 20,
                        std::chrono::milliseconds keep_alive = std::chrono::seconds(10));
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // False (and the body dropped unrun) when no thread runs and none could be started.
  bool post(std::function<void()> body);

  // Threads alive at the moment (for tests).
  std::size_t thread_count();

 private:
  struct Worker;
  void work(Worker* self);
  void reap_locked(std::vector<std::unique_ptr<JoinableThread>>& finished);

  const std::size_t max_threads_;
  const std::size_t stack_bytes_;
  const std::chrono::milliseconds keep_alive_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace korvane::platform
