/*
 * Runs the worker on a wall clock that moves only when the test says so, which makes run times
 * exact while waits and retries still pass in real time. A fresh worker must have published its
 * next run before the clock moves, since that plan starts from the time it reads first. The tests
 * then step the clock to or past a due time and check the events, the next plan and the run lines
 * in the ledger.
 */
#include <date/tz.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "watch_test_support.h"
#include "worker_harness.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::WatchFolders;
using test::WorkerRun;

// A wall clock the test moves by hand, in Berlin.
struct FakeClock {
  // Shared with each clock function handed out, so set_utc reaches a worker that is already
  // running; atomic because the worker reads it meanwhile.
  std::shared_ptr<std::atomic<std::int64_t>> seconds = std::make_shared<std::atomic<std::int64_t>>(0);
  LocalZone zone{date::locate_zone("Europe/Berlin")};
  void set_utc(std::int64_t unix_seconds) { seconds->store(unix_seconds); }
  WatchClock clock() const {
    // Captures copies of the pointer and the zone, so the function does not depend on this object.
    return [s = seconds, z = zone] { return WatchClockReading{SysNanos{std::chrono::seconds{s->load()}}, z}; };
  }
};

constexpr std::int64_t kJune1At0659_50Utc = 1748761190;  // 08:59:50 in Berlin

WatchConfig daily_config(const WatchFolders& folders) {
  WatchConfig config = test::live_config(folders);
  config.schedule = WatchSchedule::daily("09:00");
  return config;
}

TEST(ScheduledWatch, ADailyWatchRunsOnceAtItsTime) {
  WatchFolders folders;
  test::put_picture("photo.jpg", folders.in / "before.jpg");
  FakeClock fake;
  fake.set_utc(kJune1At0659_50Utc);
  WorkerRun run(daily_config(folders), false, test::fast_timings(), fake.clock());
  ASSERT_TRUE(test::eventually([&] { return run.status->next_run().has_value(); }));
  EXPECT_EQ(format_rfc3339(*run.status->next_run()), "2025-06-01T09:00:00+02:00");
  EXPECT_EQ(run.slot->watcher, nullptr);  // scheduled watches start no watcher

  test::put_picture("photo.png", folders.in / "new.png");
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(run.recorder.events().empty());

  fake.set_utc(kJune1At0659_50Utc + 10);  // 09:00:00
  // One event only: before.jpg was there at the start and is not converted, though it lies in the
  // folder during the run.
  ASSERT_TRUE(run.recorder.wait_for_count(1));
  EXPECT_NE(run.recorder.events()[0].find("new.avif"), std::string::npos);
  ASSERT_TRUE(test::eventually([&] {
    return format_rfc3339(*run.status->next_run()) == "2025-06-02T09:00:00+02:00";
  }));

  test::put_picture("photo.jpg", folders.in / "later.jpg");
  // 09:59:50, after today's run and before tomorrow's, so later.jpg has to wait.
  fake.set_utc(kJune1At0659_50Utc + 3600);
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(run.recorder.events().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folders.out / "before.avif"));
  run.stop_and_join();
  const std::string ledger = test::read_file_text(folders.ledger_file());
  // The start is recorded like a run, in milliseconds, and gives later plans their base; the line
  // for 09:00:00 follows.
  EXPECT_NE(ledger.find("{\"run\":1748761190000}\n"), std::string::npos) << ledger;
  EXPECT_NE(ledger.find("{\"run\":1748761200000}\n"), std::string::npos) << ledger;
}

TEST(ScheduledWatch, ARestoredDailyWatchCatchesUpOnceThenPlansFromNow) {
  WatchFolders folders;
  FakeClock fake;
  fake.set_utc(kJune1At0659_50Utc);
  {
    // This worker ends with the block and leaves its ledger for the restored one.
    WorkerRun first(daily_config(folders), false, test::fast_timings(), fake.clock());
    ASSERT_TRUE(test::eventually([&] { return first.status->next_run().has_value(); }));
  }
  test::put_picture("photo.jpg", folders.in / "while-away.jpg");

  fake.set_utc(kJune1At0659_50Utc + 3 * 86400 + 3600);  // June 4th, 09:59:50
  WorkerRun restored(daily_config(folders), /*restored=*/true, test::fast_timings(), fake.clock());
  // Four runs were missed, from June 1st to 4th, and one catch-up stands for them all. The next
  // plan counts from now and gives June 5th.
  ASSERT_TRUE(restored.recorder.wait_for_count(1));
  EXPECT_NE(restored.recorder.events()[0].find("while-away.avif"), std::string::npos);
  ASSERT_TRUE(test::eventually([&] {
    const auto next = restored.status->next_run();
    return next && format_rfc3339(*next) == "2025-06-05T09:00:00+02:00";
  }));
}

TEST(ScheduledWatch, AnIntervalWatchRetriesAFolderThatIsGone) {
  WatchFolders folders;
  FakeClock fake;
  fake.set_utc(kJune1At0659_50Utc);
  WatchConfig config = test::live_config(folders);
  config.schedule = WatchSchedule::interval(5);
  WorkerRun run(config, false, test::fast_timings(), fake.clock());
  ASSERT_TRUE(test::eventually([&] { return run.status->next_run().has_value(); }));
  EXPECT_EQ(format_rfc3339(*run.status->next_run()), "2025-06-01T09:04:50+02:00");
  std::filesystem::rename(folders.in, folders.temp / "gone");
  // Exactly the due time: 08:59:50 plus 300 seconds is 09:04:50.
  fake.set_utc(kJune1At0659_50Utc + 300);
  ASSERT_TRUE(run.recorder.wait_for_count(1));
  EXPECT_EQ(run.status->paused_reason(), kWatchedFolderUnreachableText);
  EXPECT_EQ(format_rfc3339(*run.status->next_run()), "2025-06-01T09:04:50+02:00");  // left as it was
  // Added while the folder is away, so the picture returns together with it.
  test::put_picture("photo.jpg", folders.temp / "gone/new.jpg");
  std::filesystem::rename(folders.temp / "gone", folders.in);
  // The clock has not moved: the missed run is still due, and the retry is paced by real time.
  ASSERT_TRUE(run.recorder.wait_for_count(2));  // the retry finds it
  EXPECT_NE(run.recorder.events()[1].find("new.avif"), std::string::npos);
  EXPECT_FALSE(run.status->paused_reason().has_value());
  // Five minutes after the successful run at 09:04:50.
  EXPECT_EQ(format_rfc3339(*run.status->next_run()), "2025-06-01T09:09:50+02:00");
}

}  // namespace
}  // namespace korvane
