/*
 * Tests how a watch is taken down, using fakes in place of the folder watcher and the work channel
 * but real threads as workers. Stopping empties the active slot, sets the stop flag, stops the
 * watcher, releases the sender and parks the worker in the retired list. From there the worker is
 * either taken by a caller or waited for by stop_watch_and_wait, which gives up after ten seconds.
 * Several tests measure elapsed time to tell waiting from not waiting.
 */
#include "watch/state/watch_retirement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Held by shared pointer in the test and in both fakes, so the counts can still be read after the
// fakes are destroyed.
struct Signals {
  std::atomic<int> watcher_stops{0};
  std::atomic<int> senders_released{0};
};

// Counts explicit stop calls only; merely destroying the watcher leaves the count unchanged.
class FakeWatcher : public FolderWatcher {
 public:
  explicit FakeWatcher(std::shared_ptr<Signals> signals) : signals_(std::move(signals)) {}
  void stop() override { signals_->watcher_stops.fetch_add(1); }

 private:
  std::shared_ptr<Signals> signals_;
};

// Has no call to count, so its destruction is what shows that the sender was released.
class FakeSender : public WorkSender {
 public:
  explicit FakeSender(std::shared_ptr<Signals> signals) : signals_(std::move(signals)) {}
  ~FakeSender() override { signals_->senders_released.fetch_add(1); }

 private:
  std::shared_ptr<Signals> signals_;
};

// A watch whose worker loops until the stop flag is set, then takes `finish_after` to end.
ActiveWatch fake_watch(const std::shared_ptr<Signals>& signals, std::chrono::milliseconds finish_after) {
  ActiveWatch watch;
  watch.config.watchDir = "/pictures/in";
  watch.status = std::make_shared<SharedWatchStatus>();
  watch.work_sender = std::make_unique<FakeSender>(signals);
  watch.watcher_slot->watcher = std::make_unique<FakeWatcher>(signals);
  // The thread captures the shared stop flag and not the record, so the record can be moved or
  // destroyed while the thread runs. The stack size, 2u << 20, is 2 MiB.
  watch.worker = platform::WorkerThread::start("watch-folder", [stop = watch.stop, finish_after] {
    while (!stop->load()) std::this_thread::sleep_for(2ms);
    std::this_thread::sleep_for(finish_after);
  }, 2u << 20);
  return watch;
}

void install(WatchState& state, ActiveWatch watch) {
  std::lock_guard lock(state.active_mutex);
  state.active = std::move(watch);
}

TEST(WatchRetirement, StoppingWithNoWatchChangesNothing) {
  WatchState state;
  EXPECT_FALSE(stop_active_watch(state));
  EXPECT_TRUE(take_retired_workers(state).empty());
  retire_watch(state, std::nullopt);
  EXPECT_TRUE(take_retired_workers(state).empty());
}

TEST(WatchRetirement, StoppingEmptiesTheSlotStopsTheWatchAndParksItsWorker) {
  WatchState state;
  auto signals = std::make_shared<Signals>();
  ActiveWatch watch = fake_watch(signals, 0ms);
  // The flag and the weak status pointer are taken before the record is moved away, as they can't
  // be read from it afterwards.
  auto stop = watch.stop;
  auto status = std::weak_ptr<SharedWatchStatus>(watch.status);
  install(state, std::move(watch));
  EXPECT_TRUE(state.has_active_watch());

  EXPECT_TRUE(stop_active_watch(state));
  EXPECT_FALSE(state.has_active_watch());
  EXPECT_TRUE(stop->load());
  EXPECT_EQ(signals->watcher_stops.load(), 1);
  EXPECT_EQ(signals->senders_released.load(), 1);
  EXPECT_TRUE(status.expired());  // the record let go of the shared status
  auto retired = take_retired_workers(state);
  ASSERT_EQ(retired.size(), 1u);
  // Taking the workers also empties the list, so a worker is handed out once and joining it is up
  // to the taker.
  EXPECT_TRUE(take_retired_workers(state).empty());
  retired[0]->join();
  EXPECT_TRUE(retired[0]->finished());
}

TEST(WatchRetirement, DroppingARecordStopsItWithoutParkingOrWaiting) {
  WatchState state;
  auto signals = std::make_shared<Signals>();
  ActiveWatch watch = fake_watch(signals, 300ms);
  auto stop = watch.stop;
  const auto start = Clock::now();
  drop_active_watch(std::move(watch));
  // The worker needs 300 ms after the stop flag is set, so returning in under 250 ms shows that
  // the drop did not join it.
  EXPECT_LT(Clock::now() - start, 250ms);
  EXPECT_TRUE(stop->load());
  EXPECT_EQ(signals->watcher_stops.load(), 1);
  EXPECT_EQ(signals->senders_released.load(), 1);
  EXPECT_TRUE(take_retired_workers(state).empty());
}

TEST(WatchRetirement, WaitEndsAsSoonAsEveryWorkerHasFinished) {
  WatchState state;
  auto signals = std::make_shared<Signals>();
  // A retired worker that ends 400 ms after being told, and one that has already ended.
  retire_watch(state, fake_watch(signals, 400ms));
  ActiveWatch done = fake_watch(signals, 0ms);
  // Set before the record is installed, so this worker has ended before the wait begins and adds
  // nothing to it.
  done.stop->store(true);
  while (!done.worker->finished()) std::this_thread::sleep_for(1ms);
  install(state, std::move(done));

  const auto start = Clock::now();
  EXPECT_TRUE(stop_watch_and_wait(state));
  const auto waited = Clock::now() - start;
  // Lower than the worker's 400 ms because its countdown began at retire_watch, a little before
  // the clock was read.
  EXPECT_GE(waited, 300ms);
  // Well under the ten-second limit, so the wait must have ended with the workers and not by
  // timing out.
  EXPECT_LT(waited, 3s);
  EXPECT_FALSE(state.has_active_watch());
  EXPECT_TRUE(take_retired_workers(state).empty());
  EXPECT_TRUE(stop_watch_and_wait(state));  // nothing left: no wait
}

TEST(WatchRetirement, WaitGivesUpAfterTenSecondsAndLetsTheWorkerRunOn) {
  WatchState state;
  auto signals = std::make_shared<Signals>();
  // Two seconds longer than the limit, so the wait has to give up while the worker is still
  // running.
  install(state, fake_watch(signals, 12s));
  const auto start = Clock::now();
  EXPECT_FALSE(stop_watch_and_wait(state));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 10s);
  EXPECT_LT(waited, 11s);
  // A worker that was given up on is not put back in the list, so a later stop won't wait for it
  // again.
  EXPECT_TRUE(take_retired_workers(state).empty());
}

}  // namespace
}  // namespace korvane
