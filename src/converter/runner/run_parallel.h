#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/threads.h"

namespace korvane {

// One job of a parallel run, called with an index from 0 to n - 1. It is called from several
// threads at once through a shared reference, so it keeps its mutable state behind atomics
// and mutexes.
using JobFn = std::function<void(std::uint64_t index)>;

inline constexpr std::size_t kWorkerStackBytes = 8 * 1024 * 1024;
// Workers per run when the system cannot tell how many processors are online.
inline constexpr unsigned kFallbackParallelism = 4;

// Starts one worker thread; null when the system refuses. Replaceable for tests.
using ThreadStarter =
    std::function<std::unique_ptr<platform::JoinableThread>(std::function<void()> body, std::size_t stack_bytes)>;

struct ParallelRunSetup {
  // Processors online; 0 means unknown.
  unsigned processors = 0;
  ThreadStarter start_thread;
};

// The setup of a real run: the online processor count and operating-system threads.
ParallelRunSetup system_parallel_setup();

// Calls job(i) once for every i in [0, n) and returns when all calls have returned. Up to
// min(n, processors) workers with 8 MiB stacks take indices in increasing order from one
// shared counter; a worker that cannot start is left out, and when none starts the calling
// thread runs the jobs itself. An exception escaping a job is caught and dropped: the worker
// goes on with the next index.
void run_parallel(std::uint64_t n, const JobFn& job);
void run_parallel(std::uint64_t n, const JobFn& job, const ParallelRunSetup& setup);

}  // namespace korvane
