// Files handed to the application after start: pending until the page asks, then sent as
// "open-files" events, several arrivals close together as one.
#include "integration/open_files/open_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <set>
#include <thread>

#include "app/headless/headless_app.h"
#include "integration/open_files/open_files_clock.h"
#include "integration/state/integration_state.h"
#include "json/parse.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

// The payload is a JSON array of strings. Order and repeats are kept, as the tests check both.
std::vector<std::string> payload_paths(const std::string& payload) {
  std::vector<std::string> out;
  auto parsed = json::parse(payload);
  for (const json::Value& item : parsed.value().as_array()) out.push_back(item.as_string());
  return out;
}

// A clock that runs only when the emitter sleeps, delivering the arrivals due by then, and
// runs each started emitter task after the one before has returned (a new task only starts
// once the running one has taken the queue, so nothing of it overlaps).
class FakeClock final : public OpenFilesClock {
 public:
  // Arrivals must be given in time order, because only the front of the queue is compared with the
  // clock.
  struct Arrival {
    ms at;
    fs::path path;
  };

  FakeClock(HeadlessApp& app, std::vector<Arrival> arrivals) : app_(app), arrivals_(arrivals.begin(), arrivals.end()) {}

  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::time_point(now_); }
  // Time moves before the arrivals are delivered, so when the emitter wakes it already finds the
  // files that came in during its sleep.
  void sleep(ms duration) override {
    now_ += duration;
    deliver_due();
  }
  // The task is queued rather than run, because this is called from inside a delivery. run() takes
  // it up later on the test's own thread, which makes the timing exact.
  void start(Application&, std::function<void()> task) override { tasks_.push_back(std::move(task)); }

  // Delivers the arrivals at time 0, then runs the emitter tasks until none is left; the
  // events with the time each went out.
  std::vector<std::pair<ms, std::vector<std::string>>> run() {
    deliver_due();
    while (!tasks_.empty() || !arrivals_.empty()) {
      if (tasks_.empty()) {
        // With no task waiting nothing would sleep and move the clock, so it jumps to the next
        // arrival, whose delivery starts a new task.
        now_ = arrivals_.front().at;
        deliver_due();
        continue;
      }
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      // Comparing the event count before and after tells whether this task sent something. Just
      // the last event is read, so a task is taken to send one at most.
      const std::size_t before = app_.recorded_events().count();
      task();
      if (app_.recorded_events().count() > before) {
        sent_.emplace_back(now_, payload_paths(app_.recorded_events().events().back().payload));
      }
    }
    return sent_;
  }

 private:
  void deliver_due() {
    // An arrival due exactly at the wake-up time is included: in the last table case the file at
    // 3000 ms is part of the event sent at 3000 ms.
    while (!arrivals_.empty() && arrivals_.front().at <= now_) {
      deliver_opened_files(app_, {arrivals_.front().path});
      arrivals_.pop_front();
    }
  }

  HeadlessApp& app_;
  std::deque<Arrival> arrivals_;
  std::deque<std::function<void()>> tasks_;
  ms now_{0};
  std::vector<std::pair<ms, std::vector<std::string>>> sent_;
};

// The expected times follow from sleeps of 200 ms that go on while new files turn up. For arrivals
// at 0, 150 and 300 the wake-ups at 200 and 400 find a new file, the one at 600 finds none, and
// the three paths go out then.
TEST(OpenFiles, EventsOnAFakeClock) {
  // (arrival times in ms) -> (time each event goes out, how many paths it carries)
  const struct {
    const char* name;
    std::vector<int> arrivals;
    std::vector<std::pair<int, std::size_t>> events;
  } cases[] = {
      {"one file", {0}, {{200, 1}}},
      {"five files within 150 ms", {0, 30, 60, 90, 150}, {{400, 5}}},
      {"arrivals 150 ms apart keep it waiting", {0, 150, 300}, {{600, 3}}},
      {"a quiet step sends, a later file starts anew", {0, 500}, {{200, 1}, {700, 1}}},
      {"a file every 150 ms: the first event at the first step after 3 s",
       [] {
         std::vector<int> every;
         // This gives 27 files, at 0 to 3900 ms. The 21 up to 3000 ms go out at the limit. The
         // file at 3150 starts a new task, which wakes at 3350, 3550, 3750 and 3950 to new files,
         // and at 4150 to none, so the other 6 go out.
         for (int t = 0; t <= 4000; t += 150) every.push_back(t);
         return every;
       }(),
       {{3000, 21}, {4150, 6}}},
  };
  for (const auto& c : cases) {
    test::TempDir temp;
    HeadlessApp app;
    // With this set, deliveries go out as events instead of staying pending for a fetch.
    app.integration_state().ui_ready.store(true);
    std::vector<FakeClock::Arrival> arrivals;
    for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
      const fs::path file = temp / ("f" + std::to_string(i) + ".jpg");
      arrivals.push_back({ms(c.arrivals[i]), file});
    }
    FakeClock clock(app, arrivals);
    app.integration_state().open_files_clock = &clock;
    const auto sent = clock.run();
    ASSERT_EQ(sent.size(), c.events.size()) << c.name;
    // The number runs on across the events of a case, so a lost, repeated or reordered path shows
    // up as a mismatch.
    std::size_t next = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].first, ms(c.events[i].first)) << c.name << " event " << i;
      ASSERT_EQ(sent[i].second.size(), c.events[i].second) << c.name << " event " << i;
      for (const std::string& path : sent[i].second) EXPECT_EQ(path, (temp / ("f" + std::to_string(next++) + ".jpg")).string());
    }
    // The flag has to be down once the tasks are done, so that a later delivery starts a new
    // emitter.
    EXPECT_FALSE(app.integration_state().emitter_running.load());
  }
}

TEST(OpenFiles, TheSamePathWhileATaskWaitsIsSentOnce) {
  test::TempDir temp;
  HeadlessApp app;
  app.integration_state().ui_ready.store(true);
  // The second a.jpg comes 100 ms into the first sleep, while the first one is still queued. It is
  // dropped and the order of first arrival stays.
  FakeClock clock(app, {{ms(0), temp / "a.jpg"}, {ms(100), temp / "a.jpg"}, {ms(150), temp / "b.jpg"}});
  app.integration_state().open_files_clock = &clock;
  const auto sent = clock.run();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second, (std::vector<std::string>{(temp / "a.jpg").string(), (temp / "b.jpg").string()}));
}

TEST(OpenFiles, BeforeThePageAsksFilesArePendingOnceAndInOrder) {
  test::TempDir temp;
  // The launch file is queued at creation, and the page has not asked yet, so the deliveries below
  // stay pending and no event is recorded.
  HeadlessApp app(ManagedStates::create({temp / "launch.png"}, false), {temp.path()});
  deliver_opened_files(app, {temp / "a.jpg", temp / "b.png"});
  // Both are already pending. The second is spelled with a doubled slash and a "." part, so
  // duplicates are found by comparing components and not text.
  deliver_opened_files(app, {temp / "a.jpg", fs::path(temp.path().string() + "//./b.png")});
  deliver_opened_files(app, {});
  // The single fetch takes the oldest path and the list fetch empties the rest, so the order of
  // these calls decides what each returns.
  EXPECT_EQ(take_initial_file(app), (temp / "launch.png").string());
  EXPECT_EQ(take_initial_files(app), (std::vector<std::string>{(temp / "a.jpg").string(), (temp / "b.png").string()}));
  EXPECT_EQ(take_initial_files(app), std::vector<std::string>{});
  EXPECT_EQ(take_initial_file(app), std::nullopt);
  EXPECT_EQ(app.recorded_events().count(), 0u);
}

TEST(OpenFiles, GetInitialFileTakesOneAtATime) {
  HeadlessApp app(ManagedStates::create({"/p/1.jpg", "/p/2.jpg", "/p/3.jpg"}, false));
  EXPECT_EQ(take_initial_file(app), "/p/1.jpg");
  // One single-file fetch is enough to mark the page as ready, even with files still pending.
  EXPECT_TRUE(app.integration_state().ui_ready.load());
  EXPECT_EQ(take_initial_file(app), "/p/2.jpg");
  EXPECT_EQ(take_initial_files(app), std::vector<std::string>{"/p/3.jpg"});
}

TEST(OpenFiles, PathTextsReplaceBytesThatAreNotUtf8) {
  EXPECT_EQ(path_text("/p/caf\xc3\xa9.jpg"), "/p/caf\u00e9.jpg");
  // The literal is split because a hex escape takes in every hex digit that follows, and the
  // letter b is one.
  EXPECT_EQ(path_text("/p/a\xff" "b.jpg"), "/p/a\ufffd" "b.jpg");
}

TEST(OpenFiles, DeliveriesRacingTheFetchLoseAndDuplicateNothing) {
  for (int round = 0; round < 5; ++round) {
    HeadlessApp app;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::atomic<bool> go{false};
    std::vector<std::thread> senders;
    // The four threads send 200 paths each, 800 in all. Thread and file number are part of the
    // path, so any repeat in the result is a duplicate delivery.
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop changes it while the threads run; the rest
      // outlives them, since they are joined in the same round.
      senders.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < kPerThread; ++i) {
          deliver_opened_files(app, {"/race/" + std::to_string(t) + "-" + std::to_string(i) + ".jpg"});
        }
      });
    }
    go.store(true);
    // The pause grows from 0 to 800 microseconds over the rounds, so the fetch meets the senders
    // at different points.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
    std::vector<std::string> fetched = take_initial_files(app);
    for (auto& sender : senders) sender.join();
    // Whatever was not fetched goes out as events; the emitter sends after it went idle, so
    // wait for the paths rather than for the flag, then a little longer for any duplicate.
    const auto collected = [&] {
      // The list is built anew from the fetched paths and the events so far, so it can be called
      // repeatedly while events are still coming in.
      std::vector<std::string> all = fetched;
      for (const auto& event : app.recorded_events().events()) {
        EXPECT_EQ(event.name, "open-files");
        for (std::string& path : payload_paths(event.payload)) all.push_back(std::move(path));
      }
      return all;
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The deadline turns a lost path into a failed size check instead of an endless wait.
    while (collected().size() < std::size_t{kThreads * kPerThread} && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(500ms);
    fetched = collected();
    EXPECT_EQ(fetched.size(), std::size_t{kThreads * kPerThread}) << "round " << round;
    // The size check above finds lost paths and this one repeated paths; a loss and a duplicate
    // together could cancel out in the size alone.
    EXPECT_EQ(std::set<std::string>(fetched.begin(), fetched.end()).size(), fetched.size()) << "round " << round;
    EXPECT_TRUE(take_initial_files(app).empty());
  }
}

class SecondLaunchTest : public ::testing::Test {
 protected:
  SecondLaunchTest() {
    test::write_file_text(temp_ / "a.jpg", "a");
    fs::create_directories(temp_ / "sub");
    test::write_file_text(temp_ / "sub/b.png", "b");
  }
  void launch(const std::vector<std::string>& args, const std::string& cwd) {
    // The launch is handled on the main thread and waited for, so the window counts, pending files
    // and log can be checked as soon as this returns.
    app_.run_on_main_thread_and_wait([&] { handle_second_launch(app_, args, cwd); });
  }

  // Members are destroyed in reverse order, so the application goes first, while the log capture
  // and the folder still exist.
  test::TempDir temp_;
  test::LogCapture log_;
  HeadlessApp app_{ManagedStates::create({}, false), {}};
};

TEST_F(SecondLaunchTest, FilesAreTakenFromTheLaunchersFolderAndTheWindowShown) {
  // Two files remain: the empty argument, the missing file and the folder are passed over, and the
  // absolute a.jpg repeats the relative one. The "./" in the second path is kept, not normalised
  // away.
  launch({"/usr/bin/Korvane", "a.jpg", "./sub/b.png", "", "missing.jpg", "sub", (temp_ / "a.jpg").string()},
         temp_.path().string());
  EXPECT_EQ(app_.main_window_shows(), 1);
  EXPECT_EQ(app_.main_window_focuses(), 1);
  EXPECT_EQ(take_initial_files(app_),
            (std::vector<std::string>{(temp_ / "a.jpg").string(), (temp_ / "./sub/b.png").string()}));
  // Without a folder relative names are looked at as they are; nothing kept is still logged.
  launch({"Korvane", "a.jpg"}, "");
  EXPECT_EQ(app_.main_window_shows(), 2);
  EXPECT_EQ(log_.records(), (std::vector<std::string>{
                                "[info] [korvane_lib::integration::open_files] Second launch handed over 2 file(s)",
                                "[info] [korvane_lib::integration::open_files] Second launch handed over 0 file(s)"}));
}

TEST_F(SecondLaunchTest, ASignInLaunchIsIgnored) {
  // The flag makes the whole launch count as a sign-in start, so a.jpg is not queued either,
  // although the file exists.
  launch({"Korvane", "a.jpg", "--autostart"}, temp_.path().string());
  EXPECT_EQ(app_.main_window_shows(), 0);
  EXPECT_TRUE(take_initial_files(app_).empty());
  EXPECT_EQ(log_.records(), std::vector<std::string>{
                                "[info] [korvane_lib::integration::open_files] Sign-in start ignored: already running"});
}

}  // namespace
}  // namespace korvane
