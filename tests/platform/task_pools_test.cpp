/*
 * Exercises the two thread pools and the single worker thread with real threads and real time.
 * Bodies report through atomics or a condition variable, and the tests poll these up to a
 * deadline, so a pool that stalls usually shows as a failed expectation rather than a hang. Where
 * all posted work has to be finished, the pool lives in an inner block and the count is read after
 * its destructor.
 */
#include "platform/task_pools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/threads.h"

namespace korvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(BlockingPool, GrowsSoEveryWaitingBodyRunsAtOnceAndIdleThreadsEnd) {
  // The ceiling of 512 is far above the 24 bodies, so it cannot hold them back, and the idle time
  // of 100 ms lets the threads end well within the deadline.
  BlockingPool pool(512, 1u << 20, 100ms);
  constexpr int kBodies = 24;
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  std::atomic<int> met{0};
  for (int i = 0; i < kBodies; ++i) {
    ASSERT_TRUE(pool.post([&] {
      std::unique_lock lock(mutex);
      ++inside;
      changed.notify_all();
      // Each body waits until all of them are running: with a fixed pool this never ends.
      if (changed.wait_for(lock, 10s, [&] { return inside == kBodies; })) met.fetch_add(1);
    }));
  }
  // One deadline covers all three waits below, so together they take about ten seconds at most.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (met.load() < kBodies && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(met.load(), kBodies);
  while (pool.thread_count() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(pool.thread_count(), 0u);
  // A pool whose threads ended starts new ones.
  std::atomic<bool> ran{false};
  ASSERT_TRUE(pool.post([&] { ran = true; }));
  while (!ran.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(ran.load());
}

TEST(BlockingPool, BeyondItsCeilingBodiesWaitAndAllRunBeforeThePoolIsGone) {
  std::atomic<int> ran{0};
  {
    BlockingPool pool(2, 1u << 20, 10s);
    for (int i = 0; i < 50; ++i) {
      pool.post([&] {
        std::this_thread::sleep_for(1ms);
        ran.fetch_add(1);
      });
    }
    EXPECT_LE(pool.thread_count(), 2u);
  }
  EXPECT_EQ(ran.load(), 50);
}

TEST(TaskPool, RunsEveryTaskAndSurvivesOneThatThrows) {
  std::atomic<int> ran{0};
  {
    TaskPool pool(3);
    // An int is thrown, not a std::exception, so a handler for that class alone would let it
    // escape and end the process.
    pool.post([] { throw 1; });
    for (int i = 0; i < 100; ++i) pool.post([&] { ran.fetch_add(1); });
  }
  EXPECT_EQ(ran.load(), 100);
}

TEST(WorkerThread, TellsWhenItsBodyEndedAndIsLetGoWithoutWaiting) {
  std::atomic<bool> release{false};
  auto worker = WorkerThread::start("test-worker", [&] {
    while (!release.load()) std::this_thread::sleep_for(1ms);
  }, 1u << 20);
  ASSERT_NE(worker, nullptr);
  // Certain to be false, because the body cannot return before release is set.
  EXPECT_FALSE(worker->finished());
  release = true;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!worker->finished() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(worker->finished());
  worker->join();

  // Destroying a handle whose thread still runs detaches it; it does not block.
  auto stuck = std::make_shared<std::atomic<bool>>(false);
  // The flag is held by shared pointer and copied into the body, since the detached thread may
  // outlive this function. The first worker can use a local by reference because it is joined.
  auto running = WorkerThread::start("test-stuck", [stuck] {
    while (!stuck->load()) std::this_thread::sleep_for(1ms);
  }, 1u << 20);
  ASSERT_NE(running, nullptr);
  const auto before = std::chrono::steady_clock::now();
  running.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  // Lets the detached thread leave its loop instead of running on through later tests.
  stuck->store(true);
}

}  // namespace
}  // namespace korvane::platform
