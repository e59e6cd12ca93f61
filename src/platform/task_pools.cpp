#include "platform/task_pools.h"

#include <algorithm>
#include <utility>

namespace korvane::platform {

TaskPool::TaskPool(unsigned threads, std::size_t stack_bytes) {
  for (unsigned i = 0; i < std::max(1u, threads); ++i) {
    auto thread = start_thread([this] { work(); }, stack_bytes);
    if (thread) threads_.push_back(std::move(thread));
  }
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread->join();
  // Without threads (none could start) the queue is run here, so no task is lost silently.
  while (!queue_.empty()) {
    auto task = std::move(queue_.front());
    queue_.pop_front();
    try {
      task();
    } catch (...) {
    }
  }
}

void TaskPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
    }
  }
}

struct BlockingPool::Worker {
  std::unique_ptr<JoinableThread> thread;
  bool ended = false;
};

BlockingPool::BlockingPool(std::size_t max_threads, std::size_t stack_bytes, std::chrono::milliseconds keep_alive)
    : max_threads_(std::max<std::size_t>(1, max_threads)), stack_bytes_(stack_bytes), keep_alive_(keep_alive) {}

BlockingPool::~BlockingPool() {
  std::vector<std::unique_ptr<Worker>> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Workers finish the queue before they end; their list only shrinks under the lock.
  for (;;) {
    std::unique_ptr<Worker> worker;
    {
      std::lock_guard lock(mutex_);
      if (workers_.empty()) break;
      worker = std::move(workers_.back());
      workers_.pop_back();
    }
    if (worker->thread) worker->thread->join();
  }
}

void BlockingPool::reap_locked(std::vector<std::unique_ptr<JoinableThread>>& finished) {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if ((*it)->ended) {
      finished.push_back(std::move((*it)->thread));
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

bool BlockingPool::post(std::function<void()> body) {
  std::vector<std::unique_ptr<JoinableThread>> finished;
  bool started_or_queued = true;
  {
    std::lock_guard lock(mutex_);
    reap_locked(finished);
    queue_.push_back(std::move(body));
    std::size_t live = workers_.size();
    if (idle_ < queue_.size() && live < max_threads_) {
      auto worker = std::make_unique<Worker>();
      Worker* raw = worker.get();
      workers_.push_back(std::move(worker));
      raw->thread = start_thread([this, raw] { work(raw); }, stack_bytes_);
      if (!raw->thread) {
        workers_.pop_back();
        if (workers_.empty()) {
          queue_.pop_back();
          started_or_queued = false;
        }
      }
    }
  }
  wake_.notify_one();
  for (auto& thread : finished) thread->join();
  return started_or_queued;
}

std::size_t BlockingPool::thread_count() {
  std::lock_guard lock(mutex_);
  std::size_t live = 0;
  for (const auto& worker : workers_) live += worker->ended ? 0 : 1;
  return live;
}

void BlockingPool::work(Worker* self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woken = wake_.wait_for(lock, keep_alive_, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) {
      if (stopping_ || !woken) break;
      continue;
    }
    auto body = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      body();
    } catch (...) {
    }
    body = nullptr;
    lock.lock();
  }
  self->ended = true;
}

}  // namespace korvane::platform
