#include "platform/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <utility>

namespace korvane::platform {
namespace {

class PosixThread final : public JoinableThread {
 public:
  explicit PosixThread(std::function<void()> body) : body_(std::move(body)) {}
  ~PosixThread() override {
    if (started_ && !joined_) join();
  }

  bool start(std::size_t stack_bytes) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
              pthread_create(&thread_, &attr, &PosixThread::entry, this) == 0;
    pthread_attr_destroy(&attr);
    started_ = ok;
    return ok;
  }

  void join() override {
    if (!started_ || joined_) return;
    pthread_join(thread_, nullptr);
    joined_ = true;
  }

 private:
  static void* entry(void* self) {
    // An exception must never leave a thread's entry function (that would end the process);
    // callers are expected to catch inside their body, this is the last guard.
    try {
      static_cast<PosixThread*>(self)->body_();
    } catch (...) {
    }
    return nullptr;
  }

  std::function<void()> body_;
  pthread_t thread_{};
  bool started_ = false;
  bool joined_ = false;
};

}  // namespace

std::unique_ptr<JoinableThread> start_thread(std::function<void()> body, std::size_t stack_bytes) {
  auto thread = std::make_unique<PosixThread>(std::move(body));
  if (!thread->start(stack_bytes)) return nullptr;
  return thread;
}

unsigned online_processor_count() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  if (count <= 0) return 0;
  return static_cast<unsigned>(count);
}

}  // namespace korvane::platform
