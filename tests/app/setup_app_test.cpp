/*
 * Runs setup_app against a headless app and checks what it leaves behind: window calls, background
 * flags, log records, events and the saved watch file. The fixture points the configuration folder
 * at a temporary one, and tests that need saved files write them before calling run(). Callbacks
 * in SetupServices take the place of the watch, sign-in and tray steps. Log records and events add
 * up over several runs in one test, so later checks count on from earlier ones.
 */
#include "app/setup/setup_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/headless/headless_app.h"
#include "context/asset_scope.h"
#include "integration/background/background_state.h"
#include "storage/settings/settings_file.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "watch/persist/config_dir.h"
#include "watch/records/watch_config_json.h"
#include "watch/state/watch_state.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SetupAppTest : public ::testing::Test {
 protected:
  SetupAppTest()
      : home_("HOME", temp_.path().c_str()),
        config_("XDG_CONFIG_HOME", (temp_ / "config").c_str()),
        app_(ManagedStates::create({}, false), {}) {}

  // The wait lets a test read results right after run(); work that set-up hands to another thread
  // may still be going on.
  void run(const SetupData& data, const SetupServices& services = {}) {
    app_.run_on_main_thread_and_wait([&] { setup_app(app_, data, services); });
  }
  fs::path watch_json() { return watch_config_path().value(); }
  void save_watch(const std::string& folder) {
    WatchConfig config;
    config.watchDir = folder;
    config.outputDir = folder + "/out";
    test::write_file_text(watch_json(), write_watch_config_json(config));
  }

  // Members are built in this order and destroyed in reverse: the folder exists before the
  // variables name it, and the variables and log capture are in place for the whole life of app_.
  test::TempDir temp_;
  test::ScopedEnv home_;
  test::ScopedEnv config_;
  test::LogCapture log_;
  HeadlessApp app_;
};

TEST_F(SetupAppTest, AVisibleStartShowsAndFocusesTheWindowAndMarksStartUpDone) {
  run({});
  EXPECT_EQ(app_.main_window_shows(), 1);
  EXPECT_EQ(app_.main_window_focuses(), 1);
  EXPECT_EQ(log_.records(), std::vector<std::string>{"[info] [korvane_lib] Korvane starting up..."});
  EXPECT_FALSE(app_.background_state().hidden.load());
  EXPECT_TRUE(app_.background_state().ready.load());
  EXPECT_TRUE(app_.recorded_events().events().empty());
}

TEST_F(SetupAppTest, AHiddenStartNeverShowsTheWindow) {
  // The second field asks for a hidden start; the first, left empty, holds the launch pictures.
  run({{}, true});
  EXPECT_EQ(app_.main_window_shows(), 0);
  EXPECT_EQ(app_.main_window_focuses(), 0);
  EXPECT_FALSE(app_.is_window_visible("main"));
  EXPECT_TRUE(app_.background_state().hidden.load());
  EXPECT_TRUE(app_.background_state().ready.load());
  EXPECT_EQ(log_.records(), (std::vector<std::string>{
                                "[info] [korvane_lib] Korvane starting up...",
                                "[info] [korvane_lib::integration::background] Started at sign-in: staying in the "
                                "notification area"}));
}

TEST_F(SetupAppTest, ADamagedWatchFileIsLoggedOnceAndDeleted) {
  // The text stops after 13 characters, where a value should follow, which is the column the
  // warning names.
  test::write_file_text(watch_json(), "{\"watchDir\": ");
  bool started = false;
  SetupServices services;
  services.start_watch = [&](Application&, WatchConfig) -> std::variant<RestoredWatch, std::string> {
    started = true;
    return std::string("no");
  };
  run({}, services);
  EXPECT_FALSE(started);
  EXPECT_FALSE(fs::exists(watch_json()));
  const auto records = log_.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1],
            "[warning] [korvane_lib::watch::persist] Saved watch configuration is unreadable (EOF while parsing a value "
            "at line 1 column 13); removing it");
  // The next start finds nothing and says nothing about it.
  run({}, services);
  // Two records from the first run plus the start-up line of the second make 3.
  EXPECT_EQ(log_.records().size(), 3u);
}

TEST_F(SetupAppTest, ASavedWatchIsRestoredAndAnnouncedOrLeftForLater) {
  save_watch("/pictures/in");
  // Not built into the program: the file stays for a later start.
  run({});
  EXPECT_TRUE(fs::exists(watch_json()));
  EXPECT_EQ(log_.records().size(), 1u);

  SetupServices services;
  // Returning a RestoredWatch means success and supplies the folder for the log and the event
  // payload; returning a string means failure and supplies the reason.
  services.start_watch = [](Application&, WatchConfig config) -> std::variant<RestoredWatch, std::string> {
    if (config.watchDir == "/pictures/in") return RestoredWatch{config.watchDir, R"({"watchDir":"/pictures/in"})"};
    return std::string("Watch folder does not exist");
  };
  run({}, services);
  EXPECT_EQ(log_.records().back(), "[info] [korvane_lib::watch::commands] Watch folder restored: /pictures/in");
  ASSERT_EQ(app_.recorded_events().events().size(), 1u);
  EXPECT_EQ(app_.recorded_events().events()[0],
            (platform::RecordedEvent{"watch-restored", R"({"watchDir":"/pictures/in"})"}));

  save_watch("/gone");
  run({}, services);
  EXPECT_EQ(log_.records().back(),
            "[warning] [korvane_lib::watch::commands] Saved watch folder was not restored: Watch folder does not exist");
  // Unlike a damaged file, a readable one whose watch could not start is kept.
  EXPECT_TRUE(fs::exists(watch_json()));
  EXPECT_EQ(app_.recorded_events().events().size(), 1u);

  // A watch already running is left alone.
  {
    // The inner scope ends before run(), so the mutex is not held while set-up runs on another
    // thread or this one.
    std::lock_guard lock(app_.watch_state().active_mutex);
    app_.watch_state().active.emplace();
  }
  const std::size_t before = log_.records().size();
  run({}, services);
  EXPECT_EQ(log_.records().size(), before + 1);  // only the start-up line
}

TEST_F(SetupAppTest, LaunchPicturesBecomeViewableAndTheSignInCheckRunsAside) {
  test::write_file_text(temp_ / "photo.HEIC", "x");
  test::write_file_text(temp_ / "notes.txt", "x");
  AppSettings settings;
  settings.launchAtLogin = true;
  ASSERT_TRUE(save_settings_file(settings).ok());
  std::atomic<int> checks{0};
  std::atomic<bool> seen_value{false};
  // Starts as true so that the final false can only come from the callback.
  std::atomic<bool> on_main{true};
  std::atomic<int> refreshes{0};
  SetupServices services;
  services.reconcile_autostart = [&](Application& app, bool launch_at_login) {
    on_main = app.is_main_thread();
    seen_value = launch_at_login;
    // Raised last, so once the test sees 1 the two values stored before it are visible too.
    checks.fetch_add(1);
  };
  services.request_tray_refresh = [&](Application& app) {
    EXPECT_TRUE(app.background_state().ready.load());
    refreshes.fetch_add(1);
  };
  run({{temp_ / "photo.HEIC", temp_ / "notes.txt"}, false}, services);
  // The upper-case extension still counts as a picture, while the text file passed alongside it is
  // not admitted.
  EXPECT_TRUE(app_.asset_scope().contains(fs::canonical(temp_ / "photo.HEIC")));
  EXPECT_FALSE(app_.asset_scope().contains(fs::canonical(temp_ / "notes.txt")));
  EXPECT_EQ(refreshes.load(), 1);
  // run() does not wait for the sign-in check, so the test polls every 5 ms for at most 5 seconds.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (checks.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(checks.load(), 1);
  EXPECT_TRUE(seen_value.load());
  EXPECT_FALSE(on_main.load());
}

}  // namespace
}  // namespace korvane
