/*
 * Spreads n indexed jobs over worker threads that draw from one atomic counter, so a worker with
 * short jobs simply takes more of them. The calling thread waits until every started worker has
 * run out of indices.
 */
#include "converter/runner/run_parallel.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace korvane {
namespace {

void run_jobs(std::atomic<std::uint64_t>& counter, std::uint64_t n, const JobFn& job) {
  for (;;) {
    const std::uint64_t index = counter.fetch_add(1);
    // Each worker overshoots once: with n = 3 and two workers, indices 3 and 4 only end the loops
    // and the counter stops at 5.
    if (index >= n) return;
    // A fault inside one job never ends the worker or the run; the jobs turn expected
    // failures into recorded outcomes themselves, so this is the last line.
    try {
      job(index);
    } catch (...) {
    }
  }
}

}  // namespace

ParallelRunSetup system_parallel_setup() {
  return ParallelRunSetup{platform::online_processor_count(), &platform::start_thread};
}

void run_parallel(std::uint64_t n, const JobFn& job) { run_parallel(n, job, system_parallel_setup()); }

void run_parallel(std::uint64_t n, const JobFn& job, const ParallelRunSetup& setup) {
  if (n == 0) return;
  const std::uint64_t parallelism = setup.processors == 0 ? kFallbackParallelism : setup.processors;
  const std::uint64_t workers = std::min(n, parallelism);

  std::atomic<std::uint64_t> counter{0};
  std::vector<std::unique_ptr<platform::JoinableThread>> started;
  started.reserve(static_cast<std::size_t>(workers));
  for (std::uint64_t w = 0; w < workers; ++w) {
    std::unique_ptr<platform::JoinableThread> thread;
    try {
      if (setup.start_thread) {
        thread = setup.start_thread([&counter, n, &job] { run_jobs(counter, n, job); }, kWorkerStackBytes);
      }
    } catch (...) {
      thread.reset();
    }
    if (thread) started.push_back(std::move(thread));
  }

  if (started.empty()) {
    run_jobs(counter, n, job);
    return;
  }
  // The workers hold references to the local counter and to job, so this frame must not end before
  // they do.
  for (auto& thread : started) thread->join();
}

}  // namespace korvane
