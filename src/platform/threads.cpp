/*
 * Runs function objects on POSIX threads with a chosen stack size, behind two kinds of handle. The
 * joinable kind keeps the body inside the handle, so the handle has to outlive the thread. The
 * detachable kind gives the thread a heap record of its own and shares just an atomic flag with
 * it, so either side may end first. In both, the entry function swallows what the body throws.
 */
#include "platform/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <utility>

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "pthread_t fits the handle");

namespace korvane::platform {
namespace {

class PosixThread final : public JoinableThread {
 public:
  explicit PosixThread(std::function<void()> body) : body_(std::move(body)) {}
  ~PosixThread() override {
    // The running thread uses body_ and this object's memory, so destruction has to wait for it.
    if (started_ && !joined_) join();
  }

  bool start(std::size_t stack_bytes) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
              pthread_create(&thread_, &attr, &PosixThread::entry, this) == 0;
    pthread_attr_destroy(&attr);
    // After a refused start this stays false, so neither join() nor the destructor touches a
    // thread id that was never filled in.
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

namespace {

struct WorkerStart {
  std::string name;
  std::function<void()> body;
  std::shared_ptr<std::atomic<bool>> done;
};

void* worker_entry(void* raw) {
  // Ownership arrives through the raw pointer; from here the record is freed when the thread ends.
  std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(raw));
  // Linux takes at most 15 bytes and a terminator; a longer name would be refused as a whole, so
  // it is cut.
  if (!start->name.empty()) pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  try {
    start->body();
  } catch (...) {
  }
  // The body (and what it captured) is released before the thread reports that it ended.
  start->body = nullptr;
  start->done->store(true);
  return nullptr;
}

}  // namespace

std::unique_ptr<WorkerThread> WorkerThread::start(std::string name, std::function<void()> body,
                                                  std::size_t stack_bytes, int* error) {
  std::unique_ptr<WorkerThread> handle(new WorkerThread());
  handle->done_ = std::make_shared<std::atomic<bool>>(false);
  auto start = std::make_unique<WorkerStart>(WorkerStart{std::move(name), std::move(body), handle->done_});
  pthread_attr_t attr;
  int failure = pthread_attr_init(&attr);
  if (failure == 0) {
    pthread_t thread{};
    failure = pthread_attr_setstacksize(&attr, stack_bytes);
    if (failure == 0) failure = pthread_create(&thread, &attr, &worker_entry, start.get());
    pthread_attr_destroy(&attr);
    if (failure == 0) {
      // Released only after pthread_create succeeded. On a refusal the unique_ptr still owns the
      // record and frees the body unrun.
      start.release();  // the thread owns it now
      handle->thread_ = static_cast<unsigned long>(thread);
      handle->attached_ = true;
      return handle;
    }
  }
  if (error != nullptr) *error = failure;
  return nullptr;
}

WorkerThread::~WorkerThread() { detach(); }

void WorkerThread::join() {
  if (!attached_) return;
  pthread_join(static_cast<pthread_t>(thread_), nullptr);
  attached_ = false;
}

void WorkerThread::detach() {
  // A joined or detached thread id may be reused by the system, so attached_ keeps it from being
  // passed on twice.
  if (!attached_) return;
  pthread_detach(static_cast<pthread_t>(thread_));
  attached_ = false;
}

unsigned online_processor_count() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  if (count <= 0) return 0;
  return static_cast<unsigned>(count);
}

}  // namespace korvane::platform
