/*
 * Runs start_watch, the stop functions and the command wrappers against real temporary folders,
 * real worker threads and real conversions. Each test makes its WatchFolders before its WatchApp,
 * so the app's destructor stops the workers while the folders and environment variables still
 * stand. Worker events travel through host.emitter into the recorder, and tests wait on it or on
 * the started counter before they look at results. What was saved is checked by reading watch.json
 * and the ledger file from disk.
 */
#include "watch/commands/start_watch.h"

#include <gtest/gtest.h>

#include <thread>

#include "watch/commands/watch_commands.h"
#include "watch/state/watch_retirement.h"
#include "watch/state/watch_status_snapshot.h"
#include "watch/records/watch_config_json.h"
#include "watch_test_support.h"
#include "worker_harness.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::WatchFolders;

// Keeps "name payload" lines of every event.
class RecordingEmitter : public platform::EventEmitter {
 public:
  test::EventRecorder recorder;
  platform::Outcome emit(std::string_view event, std::string_view json) override {
    recorder.add(std::string(event) + " " + std::string(json));
    return platform::Outcome::success();
  }
};

// A watch state and host for one test, always stopped at its end.
struct WatchApp {
  // Worker threads reach this object through the pointer and the callbacks stored in host, so it
  // must stay at one address and outlive them.
  RecordingEmitter emitter;
  std::atomic<int> tray_refreshes{0};
  WatchState state;
  WatchHost host;
  WatchApp() {
    host.emitter = &emitter;
    host.request_tray_refresh = [this] { ++tray_refreshes; };
    // The fixed sleeps in these tests are only long enough with the short timings.
    host.timings = test::fast_timings();
    host.worker_started = [this] { ++workers_started; };
  }
  // Waits until n workers have done their start-up scans.
  bool wait_started(int n = 1) {
    return test::eventually([&] { return workers_started.load() >= n; });
  }
  // Counts over the whole life of the app, so after a second start the number to wait for is 2,
  // not 1.
  std::atomic<int> workers_started{0};
  // A destructor body runs before members are destroyed, so workers are waited for while the
  // emitter and counters they call still exist. A wait that times out fails the test.
  ~WatchApp() { EXPECT_TRUE(stop_watch_and_wait(state)); }
  std::vector<std::string> events() const { return emitter.recorder.events(); }
};

// Unwraps a start that is expected to succeed. On a refusal it first records the text as a
// failure, then std::get throws, which ends the test instead of going on with an empty status.
WatchStatus started(std::variant<WatchStatus, std::string> result) {
  if (auto* refusal = std::get_if<std::string>(&result)) ADD_FAILURE() << *refusal;
  return std::get<WatchStatus>(std::move(result));
}

TEST(StartWatch, RefusalsLeaveTheRunningWatchUntouched) {
  WatchFolders folders;
  WatchApp app;
  const WatchStatus first = started(start_watch(app.state, app.host, test::live_config(folders), false));
  EXPECT_EQ(first.watchDir, folders.in.string());
  EXPECT_FALSE(first.restored);
  const std::string saved = test::read_file_text(folders.temp / "config/Korvane/watch.json");
  // Kept only for comparing addresses: the same pointer after a refusal shows that the running
  // watcher was not replaced.
  const FolderWatcher* watcher = app.state.active->watcher_slot->watcher.get();
  ASSERT_NE(watcher, nullptr);
  // Without this wait, still.jpg below could be taken for a file that was there before the watch
  // began.
  ASSERT_TRUE(app.wait_started());

  struct Refusal {
    WatchConfig config;
    std::string text;
  };
  WatchConfig base = test::live_config(folders);
  std::vector<Refusal> refusals;
  // Each case starts again from the valid base, so the one refusal it gets comes from the field it
  // spoils.
  WatchConfig c = base;
  c.schedule = WatchSchedule::interval(0);
  refusals.push_back({c, "The interval must be between 1 and 1440 minutes."});
  c = base;
  c.watchDir = "   ";
  refusals.push_back({c, "Choose a folder to watch."});
  c = base;
  c.outputDir = (folders.in / "inside").string();
  // Needed for the refusal: an output folder inside the watched one is accepted when sub-folders
  // are not watched.
  c.recursive = true;
  refusals.push_back({c, "The output folder can't be the watched folder or inside it."});
  c = base;
  // A regular file stands where a parent folder is needed, so creating plain/out fails with
  // ENOTDIR, which is error 20 on Linux.
  test::write_file_text(folders.temp / "plain", "x");
  c.outputDir = (folders.temp / "plain/out").string();
  refusals.push_back({c, "Couldn't create the output folder: Not a directory (os error 20)"});
  for (const Refusal& r : refusals) {
    EXPECT_EQ(std::get<std::string>(start_watch(app.state, app.host, r.config, false)), r.text);
    ASSERT_TRUE(app.state.active.has_value());
    EXPECT_EQ(app.state.active->watcher_slot->watcher.get(), watcher);
    EXPECT_FALSE(app.state.active->stop->load());
  }
  // Byte-for-byte equality shows that none of the four refused configurations reached the disk.
  EXPECT_EQ(test::read_file_text(folders.temp / "config/Korvane/watch.json"), saved);
  // The old watch still converts.
  test::put_picture("photo.jpg", folders.in / "still.jpg");
  ASSERT_TRUE(app.emitter.recorder.wait_for_count(1));
  // rfind with position 0 matches only at the start of the string, so this is a prefix test.
  EXPECT_EQ(app.events()[0].rfind("watch-event {\"kind\":\"success\"", 0), 0u) << app.events()[0];
}

TEST(StartWatch, StopAndWaitEndsEveryThreadAndNoEventFollows) {
  WatchFolders folders;
  auto app = std::make_unique<WatchApp>();
  WatchConfig config = test::live_config(folders);
  // Written with one hour digit on purpose: both the returned status and the saved file must hold
  // 07:05.
  config.schedule = WatchSchedule::daily("7:05");
  const WatchStatus status = started(start_watch(app->state, app->host, config, false));
  EXPECT_EQ(status.schedule.time, "07:05");
  ASSERT_TRUE(app->wait_started(1));
  EXPECT_NE(test::read_file_text(folders.temp / "config/Korvane/watch.json").find("\"time\": \"07:05\""),
            std::string::npos);
  // A second start replaces the first; its worker waits for the first one.
  const WatchStatus second = started(start_watch(app->state, app->host, test::live_config(folders, true), false));
  EXPECT_TRUE(second.recursive);
  ASSERT_TRUE(app->wait_started(2));
  // A weak pointer does not keep the status alive, so it expires only when the active record and
  // the worker have both released their references.
  std::weak_ptr<SharedWatchStatus> status_alive = app->state.active->status;
  EXPECT_TRUE(stop_watch_and_wait(app->state));
  EXPECT_FALSE(app->state.active.has_value());
  EXPECT_TRUE(app->state.retired.empty());
  EXPECT_TRUE(status_alive.expired());  // the worker let go of everything
  const std::size_t before = app->events().size();
  test::put_picture("photo.jpg", folders.in / "too-late.jpg");
  // Longer than the 150 ms settle time and the 300 ms periodic rescan of the fast timings, so a
  // worker still running would have had time to react to the picture.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(app->events().size(), before);
  EXPECT_FALSE(std::filesystem::exists(folders.out / "too-late.avif"));
  EXPECT_GE(app->tray_refreshes.load(), 2);
}

TEST(StartWatch, AWorkerThatCannotStartHandsTheEarlierWorkersBack) {
  WatchFolders folders;
  WatchApp app;
  started(start_watch(app.state, app.host, test::live_config(folders), false));
  // The copy keeps the emitter and callbacks of app and differs only in how it starts threads.
  WatchHost failing = app.host;
  // A null thread together with an errno value is how a failed start is reported; EAGAIN is 11 on
  // Linux, which gives the refusal text below.
  failing.start_thread = [](std::function<void()>, std::size_t, int& error) -> std::unique_ptr<platform::WorkerThread> {
    error = EAGAIN;
    return nullptr;
  };
  WatchConfig other = test::live_config(folders);
  // Differs from the quality of 80 in the first watch, so the saved file tells which configuration
  // was written last.
  other.options.quality = 50;
  EXPECT_EQ(std::get<std::string>(start_watch(app.state, failing, other, false)),
            "Couldn't start the watch-folder worker: Resource temporarily unavailable (os error 11)");
  // The first watch is already retired when the thread fails to start, and it is not put back. Its
  // worker stays in the retired list, where the app's destructor waits for it.
  EXPECT_FALSE(app.state.active.has_value());
  ASSERT_EQ(app.state.retired.size(), 1u);  // the first watch's worker, still to be waited for
  EXPECT_NE(test::read_file_text(folders.temp / "config/Korvane/watch.json").find("\"quality\": 80"),
            std::string::npos);
}

TEST(WatchCommands, RepliesAndStops) {
  WatchFolders folders;
  WatchApp app;
  EXPECT_EQ(get_watch_status(app.state), CommandReply::null());
  EXPECT_EQ(stop_watch_folder(app.state, app.host), CommandReply::value("false"));
  EXPECT_EQ(start_watch_folder(WatchConfig{}, app.state, app.host), CommandReply::error("Choose a folder to watch."));
  const CommandReply reply = start_watch_folder(test::live_config(folders), app.state, app.host);
  ASSERT_TRUE(reply.ok()) << reply.text();
  // The two replies can be equal because the watched folder is empty, so no counter has moved
  // since the start.
  EXPECT_EQ(get_watch_status(app.state), reply);
  EXPECT_TRUE(is_watch_active(&app.state));
  EXPECT_EQ(stop_watch_folder(app.state, app.host), CommandReply::value("true"));
  EXPECT_EQ(stop_watch_folder(app.state, app.host), CommandReply::value("false"));
  EXPECT_FALSE(is_watch_active(&app.state));
  EXPECT_FALSE(is_watch_active(nullptr));
  // Stopping by command also removes the saved configuration, so there is nothing left to restore.
  EXPECT_FALSE(std::filesystem::exists(folders.temp / "config/Korvane/watch.json"));
  const std::vector<std::string> events = app.events();
  // Three stop calls were made, and the two that found no watch and replied false announce
  // themselves as well.
  EXPECT_EQ(std::count(events.begin(), events.end(), "watch-stopped null"), 3);
}

TEST(RestoredStart, ASavedWatchOnAMissingFolderStartsThenPausesUntilItIsBack) {
  WatchFolders folders;
  WatchConfig config = test::live_config(folders);
  config.watchDir = (folders.temp / "unplugged").string();
  WatchApp app;
  // The last argument marks a restored start, which accepts a missing folder where a fresh start
  // would refuse it.
  const WatchStatus status = started(start_watch(app.state, app.host, config, true));
  EXPECT_TRUE(status.restored);
  ASSERT_TRUE(app.emitter.recorder.wait_for_count(1));
  EXPECT_EQ(app.events()[0], "watch-event {\"kind\":\"error\",\"inputPath\":\"" + config.watchDir +
                                 "\",\"error\":\"The watched folder can't be opened. It may have been moved, renamed "
                                 "or disconnected.\"}");
  EXPECT_TRUE(snapshot_watch_status(app.state)->paused);
  EXPECT_TRUE(snapshot_watch_status(app.state)->restored);
  // Its folder comes back: the watcher is armed and new files convert.
  std::filesystem::create_directories(config.watchDir);
  ASSERT_TRUE(test::eventually([&] { return !snapshot_watch_status(app.state)->paused; }));
  // The pause can end before a watcher is in the slot, so this is waited for separately. The slot
  // is shared with the worker, hence the lock.
  ASSERT_TRUE(test::eventually([&] {
    std::lock_guard lock(app.state.active->watcher_slot->mutex);
    return app.state.active->watcher_slot->watcher != nullptr;
  }));
  test::put_picture("photo.jpg", folders.temp / "unplugged/back.jpg");
  ASSERT_TRUE(app.emitter.recorder.wait_for_count(2));
  EXPECT_NE(app.events()[1].find("back.avif"), std::string::npos);
}

TEST(RestoredStart, AChangedScheduleKeepsTheLedgerAChangedOutputDiscardsIt) {
  WatchFolders folders;
  WatchConfig config = test::live_config(folders);
  {
    // The inner scopes matter: leaving one stops the worker and waits for it, so the next app
    // finds a ledger file that nobody is still writing.
    WatchApp app;
    started(start_watch(app.state, app.host, config, false));
    ASSERT_TRUE(app.wait_started());
    test::put_picture("photo.jpg", folders.in / "done.jpg");
    ASSERT_TRUE(app.emitter.recorder.wait_for_count(1));
  }
  config.schedule = WatchSchedule::interval(30);
  {
    WatchApp app;
    started(start_watch(app.state, app.host, config, true));
    // Gives the restarted worker time to load the ledger and, if it were going to, discard it.
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_NE(test::read_file_text(folders.ledger_file()).find("done.jpg"), std::string::npos);
  config.outputDir = (folders.temp / "elsewhere").string();
  {
    WatchApp app;
    started(start_watch(app.state, app.host, config, true));
    // The new folder's name appearing in the ledger shows that the file was rewritten for the
    // changed output.
    ASSERT_TRUE(test::eventually([&] {
      return test::read_file_text(folders.ledger_file()).find("elsewhere") != std::string::npos;
    }));
  }
  const std::string ledger = test::read_file_text(folders.ledger_file());
  EXPECT_EQ(ledger.find("\"o\":"), std::string::npos) << ledger;  // the old outputs are forgotten
}

}  // namespace
}  // namespace korvane
