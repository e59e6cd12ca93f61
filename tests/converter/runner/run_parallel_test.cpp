/*
 * Checks that a parallel run calls its job once for every index, whatever happens to the worker
 * threads. A counting starter stands between the run and the real thread start and can refuse
 * chosen attempts, while a call log notes how often each index ran and on which thread. Both are
 * captured by pointer and read after run_parallel returns, which relies on the run having finished
 * its workers by then. If no worker starts, the calling thread does the work itself.
 */
#include "converter/runner/run_parallel.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Starts real threads but counts the attempts, and refuses the ones the test names.
struct CountingStarter {
  std::atomic<int> attempts{0};
  std::atomic<int> started{0};
  std::set<int> refuse;  // attempt numbers (from 0) that fail
  // Selects how a refusal looks: an empty pointer or an exception. The run has to cope with both.
  bool throw_instead = false;

  ParallelRunSetup setup(unsigned processors) {
    return ParallelRunSetup{processors, [this](std::function<void()> body, std::size_t stack_bytes) {
                              // The atomic add gives each attempt its own number, which is what
                              // refuse is matched against.
                              const int attempt = attempts.fetch_add(1);
                              if (refuse.count(attempt) != 0) {
                                if (throw_instead) throw std::runtime_error("no thread");
                                return std::unique_ptr<platform::JoinableThread>();
                              }
                              started.fetch_add(1);
                              return platform::start_thread(std::move(body), stack_bytes);
                            }};
  }
};

// Counts how often each index ran and on which threads.
struct CallLog {
  // Atomics cannot be moved, so the vector gets its full size here and cannot grow later; the job
  // may be called with indexes below n only.
  explicit CallLog(std::uint64_t n) : calls(n) {}
  std::vector<std::atomic<int>> calls;
  std::mutex mutex;
  std::set<std::thread::id> threads;

  JobFn job() {
    return [this](std::uint64_t i) {
      calls[i].fetch_add(1);
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    };
  }
  bool each_ran_once() const {
    for (const auto& c : calls) {
      if (c.load() != 1) return false;
    }
    return true;
  }
};

TEST(RunParallel, NoJobsStartsNoThread) {
  CountingStarter starter;
  bool called = false;
  run_parallel(0, [&](std::uint64_t) { called = true; }, starter.setup(8));
  EXPECT_EQ(starter.attempts.load(), 0);
  EXPECT_FALSE(called);
}

// The expected count is the smaller of jobs and processors: 3 jobs on 8 processors give 3 workers,
// 1000 jobs on 3 give 3. A processor count of 0 is treated as 4.
struct WorkerCase {
  std::uint64_t jobs;
  unsigned processors;
  int expected_workers;
};

class RunParallelWorkers : public ::testing::TestWithParam<WorkerCase> {};

TEST_P(RunParallelWorkers, StartsOneWorkerPerProcessorAtMostAndRunsEveryIndexOnce) {
  const WorkerCase& c = GetParam();
  CountingStarter starter;
  CallLog log(c.jobs);
  run_parallel(c.jobs, log.job(), starter.setup(c.processors));
  EXPECT_EQ(starter.attempts.load(), c.expected_workers);
  EXPECT_TRUE(log.each_ran_once());
  EXPECT_EQ(log.threads.count(std::this_thread::get_id()), 0u) << "the caller only waits";
}

INSTANTIATE_TEST_SUITE_P(Cases, RunParallelWorkers,
                         ::testing::Values(WorkerCase{1, 8, 1}, WorkerCase{3, 8, 3}, WorkerCase{1000, 3, 3},
                                           WorkerCase{50, 0, 4} /* unknown count: 4 */),
                         [](const auto& info) {
                           // Names must be unique and made of letters, digits or underscores, as
                           // in Jobs1Processors8.
                           return "Jobs" + std::to_string(info.param.jobs) + "Processors" +
                                  std::to_string(info.param.processors);
                         });

TEST(RunParallel, WorkersThatCannotStartAreLeftOut) {
  CountingStarter starter;
  // Of the four attempts, numbers 1 and 3 succeed, and these two workers must cover all 200
  // indexes.
  starter.refuse = {0, 2};
  CallLog log(200);
  run_parallel(200, log.job(), starter.setup(4));
  EXPECT_EQ(starter.started.load(), 2);
  EXPECT_TRUE(log.each_ran_once());
  EXPECT_EQ(log.threads.count(std::this_thread::get_id()), 0u);
}

TEST(RunParallel, CallerRunsTheJobsWhenNoThreadStarts) {
  for (const bool throws : {false, true}) {
    CountingStarter starter;
    starter.refuse = {0, 1, 2, 3};
    starter.throw_instead = throws;
    CallLog log(40);
    run_parallel(40, log.job(), starter.setup(4));
    EXPECT_EQ(starter.attempts.load(), 4);
    EXPECT_TRUE(log.each_ran_once());
    // Equality with a set of one shows that no other thread ran a job.
    EXPECT_EQ(log.threads, std::set<std::thread::id>{std::this_thread::get_id()});
  }
}

TEST(RunParallel, AJobThatThrowsDoesNotStopTheOthers) {
  for (const bool caller_runs : {false, true}) {
    CountingStarter starter;
    // Refusing all three attempts moves the jobs to the calling thread, where an exception must be
    // contained just as in a worker.
    if (caller_runs) starter.refuse = {0, 1, 2};
    std::vector<std::atomic<int>> calls(60);
    run_parallel(
        60,
        [&](std::uint64_t i) {
          // Counted before the throw, so a failing index still shows as run. Nine indexes (0, 7 to
          // 56) throw an exception object and five (11 to 55) throw an int; the other 46 return
          // normally.
          calls[i].fetch_add(1);
          if (i % 7 == 0) throw std::runtime_error("broken picture");
          if (i % 11 == 0) throw 42;  // not even an exception type
        },
        starter.setup(3));
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].load(), 1) << i;
  }
}

TEST(RunParallel, RealWorkersHaveEightMebibyteStacks) {
  std::atomic<std::size_t> smallest{SIZE_MAX};
  std::atomic<bool> on_caller{false};
  const auto caller = std::this_thread::get_id();
  run_parallel(16, [&](std::uint64_t) {
    if (std::this_thread::get_id() == caller) on_caller = true;
    pthread_attr_t attr;
    // Stays 0 if the attributes cannot be read, which makes the final check fail instead of
    // passing unnoticed.
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    }
    std::size_t seen = smallest.load();
    // Lowers the shared minimum without a lock. A failed exchange reloads seen, so the loop ends
    // once this size is stored or a value at least as small is already there.
    while (size < seen && !smallest.compare_exchange_weak(seen, size)) {
    }
  });
  EXPECT_FALSE(on_caller.load());
  EXPECT_GE(smallest.load(), kWorkerStackBytes);
}

}  // namespace
}  // namespace korvane
