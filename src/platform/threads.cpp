#include "platform/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace korvane::platform {
namespace {

// What the thread and its handle share, so a detached thread outlives its handle safely.
struct ThreadShared {
  std::function<void()> body;
  std::atomic<bool> finished{false};
};

class PosixThread final : public JoinableThread {
 public:
  explicit PosixThread(std::function<void()> body) : shared_(std::make_shared<ThreadShared>()) {
    shared_->body = std::move(body);
  }
  ~PosixThread() override {
    if (started_ && !joined_ && !detached_) join();
  }

  int start(std::size_t stack_bytes) {
    pthread_attr_t attr;
    if (const int error = pthread_attr_init(&attr); error != 0) return error;
    int error = pthread_attr_setstacksize(&attr, stack_bytes);
    auto* handed = new std::shared_ptr<ThreadShared>(shared_);
    if (error == 0) error = pthread_create(&thread_, &attr, &PosixThread::entry, handed);
    pthread_attr_destroy(&attr);
    if (error != 0) delete handed;
    started_ = error == 0;
    return error;
  }

  void join() override {
    if (!started_ || joined_ || detached_) return;
    pthread_join(thread_, nullptr);
    joined_ = true;
  }

  bool finished() const override { return shared_->finished.load(std::memory_order_acquire); }

  void detach() override {
    if (!started_ || joined_ || detached_) return;
    pthread_detach(thread_);
    detached_ = true;
  }

 private:
  static void* entry(void* handed) {
    std::shared_ptr<ThreadShared> shared = std::move(*static_cast<std::shared_ptr<ThreadShared>*>(handed));
    delete static_cast<std::shared_ptr<ThreadShared>*>(handed);
    // An exception must never leave a thread's entry function (that would end the process);
    // callers are expected to catch inside their body, this is the last guard.
    try {
      shared->body();
    } catch (...) {
    }
    shared->body = nullptr;
    shared->finished.store(true, std::memory_order_release);
    return nullptr;
  }

  std::shared_ptr<ThreadShared> shared_;
  pthread_t thread_{};
  bool started_ = false;
  bool joined_ = false;
  bool detached_ = false;
};

}  // namespace

std::unique_ptr<JoinableThread> start_thread_or_error(std::function<void()> body, std::size_t stack_bytes,
                                                     int& error) {
  auto thread = std::make_unique<PosixThread>(std::move(body));
  error = thread->start(stack_bytes);
  if (error != 0) return nullptr;
  return thread;
}

std::unique_ptr<JoinableThread> start_thread(std::function<void()> body, std::size_t stack_bytes) {
  int error = 0;
  return start_thread_or_error(std::move(body), stack_bytes, error);
}

unsigned online_processor_count() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  if (count <= 0) return 0;
  return static_cast<unsigned>(count);
}

}  // namespace korvane::platform
