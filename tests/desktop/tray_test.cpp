// The tray on a real indicator (libayatana-appindicator) as a panel sees it over the test's
// session bus: a fake StatusNotifierWatcher records the item and reads its properties and
// its com.canonical.dbusmenu menu, and clicks it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/commands/command_list.h"
#include "context/app_context.h"
#include "context/test_page_assets.h"
#include "integration/background/background.h"
#include "integration/background/background_state.h"
#include "integration/startup/run_events.h"
#include "platform/desktop/desktop_app.h"
#include "platform/user_folders.h"
#include "support/fake_status_notifier_watcher.h"
#include "integration/background/app_watch_host.h"
#include "storage/settings/settings_file.h"
#include "support/program_run.h"
#include "support/test_desktop_app.h"
#include "support/test_support.h"
#include "watch/commands/start_watch.h"
#include "watch/persist/config_dir.h"
#include "watch/records/watch_config_json.h"
#include "watch/state/watch_retirement.h"
#include "watch/state/watch_status_snapshot.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Watcher = test::FakeStatusNotifierWatcher;

class TrayTest : public ::testing::Test {
 protected:
  void build_app() {
    context_ = build_context(test_page_assets());
    auto built = test::build_test_desktop_app(context_, temp_.path(), ManagedStates::create({}, true), handle_exit);
    ASSERT_TRUE(built.app) << built.error;
    app_ = std::move(built.app);
  }

  // A watch still running is stopped before the application goes away: its worker reports to it.
  void TearDown() override {
    if (app_) stop_watch_and_wait(app_->watch_state());
  }

  Watcher::Pump pump() {
    return [this] { app_->pump_until([] { return false; }, 5ms); };
  }
  void on_main_refresh() { request_tray_refresh(*app_); }

  // Starts a real watch of `folder` (made here) through the watch module, as the page does.
  void start_watching(const fs::path& folder) {
    fs::create_directories(folder);
    WatchConfig config;
    config.watchDir = folder.string();
    config.outputDir = (temp_ / "converted").string();
    config.options.speed = 10;
    const auto started = start_watch(app_->watch_state(), watch_host_for(*app_), config, false);
    ASSERT_TRUE(std::holds_alternative<WatchStatus>(started)) << std::get<std::string>(started);
  }

  // Runs what is left of the application: its exit status, or 99 when it did not end in time.
  int run_to_exit() {
    g_timeout_add(10000, [](gpointer app) {
      static_cast<desktop::DesktopApp*>(app)->request_exit(99);
      return G_SOURCE_REMOVE;
    }, app_.get());
    return app_->run();
  }

  test::TempDir temp_;
  AppContext context_;
  std::unique_ptr<desktop::DesktopApp> app_;
};

TEST_F(TrayTest, StopWatchingFromThePanelWhileHiddenEndsTheApplication) {
  Watcher watcher;
  ASSERT_TRUE(watcher.ready());
  build_app();
  const fs::path folder = fs::path(getenv("HOME")) / "Pictures/holiday shots";
  start_watching(folder);
  const fs::path watch_json = watch_config_path().value();
  ASSERT_TRUE(fs::exists(watch_json));
  // A picture arrives and is converted: its watch event refreshes the tray.
  fs::copy_file(test::fixture_path("alpha.png"), folder / "one.png");
  ASSERT_TRUE(app_->pump_until([&] { return snapshot_watch_status(app_->watch_state())->processedCount == 1; }, 30s));
  app_->background_state().ready.store(true);
  ASSERT_TRUE(app_->show_window("main").ok());
  ASSERT_TRUE(app_->pump_until([&] { return app_->page_loaded(); }, 15s));
  ASSERT_TRUE(app_->run_page_script("window.__stopped = 0; window.__KORVANE__.listen('watch-stopped', "
                                    "() => window.__stopped++); return true;", 5s));

  // Closing the window hides it to the tray.
  ASSERT_TRUE(handle_main_window_close_request(*app_));
  EXPECT_TRUE(app_->pump_until([&] { return !app_->is_window_visible("main"); }, 5s));
  const auto item = watcher.wait_for_item(pump(), 10s);
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(watcher.item_property(*item, "Id", pump()), "korvane-tray");
  EXPECT_EQ(watcher.item_property(*item, "Status", pump()), "Active");
  EXPECT_EQ(watcher.item_property(*item, "Title", pump()), "Korvane \u2014 Watching holiday shots \u00b7 1 file converted");
  EXPECT_EQ(watcher.item_property(*item, "IconName", pump()), "korvane-tray");
  const std::optional<std::string> theme = watcher.item_property(*item, "IconThemePath", pump());
  ASSERT_TRUE(theme.has_value());
  EXPECT_EQ(fs::path(*theme).parent_path(), platform::app_runtime_folder());
  GdkPixbuf* icon = gdk_pixbuf_new_from_file((fs::path(*theme) / "korvane-tray.png").c_str(), nullptr);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  g_object_unref(icon);

  std::vector<Watcher::MenuEntry> menu = watcher.menu(*item, pump());
  ASSERT_EQ(menu.size(), 6u);
  const std::vector<std::tuple<std::string, std::string, bool>> expected{
      {"", "Open Korvane", true},
      {"separator", "", true},
      {"", "Watching holiday shots \u00b7 1 file converted", false},
      {"", "Stop watching", true},
      {"separator", "", true},
      {"", "Quit Korvane", true}};
  for (std::size_t i = 0; i < menu.size(); ++i) {
    EXPECT_EQ(std::tie(menu[i].type, menu[i].label, menu[i].enabled), expected[i]) << i;
    EXPECT_TRUE(menu[i].visible) << i;
  }

  // The status follows the watch.
  fs::copy_file(test::fixture_path("alpha.png"), folder / "two.png");
  EXPECT_EQ(watcher.wait_for_property(*item, "Title", "Korvane \u2014 Watching holiday shots \u00b7 2 files converted",
                                      pump(), 15s),
            "Korvane \u2014 Watching holiday shots \u00b7 2 files converted");
  menu = watcher.menu(*item, pump());
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[2].label, "Watching holiday shots \u00b7 2 files converted");

  // A middle click (the panel's activation) brings the window back; closing hides it again.
  ASSERT_TRUE(watcher.secondary_activate(*item, pump()));
  EXPECT_TRUE(app_->pump_until([&] { return app_->is_window_visible("main"); }, 5s));
  EXPECT_FALSE(app_->background_state().hidden.load());
  ASSERT_TRUE(handle_main_window_close_request(*app_));

  // "Stop watching" while hidden: the watch and watch.json go, the page hears of it, the
  // icon goes passive and the application ends with 0.
  ASSERT_TRUE(watcher.click(*item, menu[3].id, pump()));
  EXPECT_TRUE(app_->pump_until([&] { return !fs::exists(watch_json); }, 5s));
  EXPECT_FALSE(is_watch_active(&app_->watch_state()));
  EXPECT_EQ(watcher.wait_for_property(*item, "Status", "Passive", pump(), 5s), "Passive");
  std::string stopped;
  app_->pump_until([&] {
    stopped = app_->run_page_script("return window.__stopped;", 5s).value_or("");
    return stopped == "1";
  }, 5s);
  EXPECT_EQ(stopped, "1");
  EXPECT_EQ(run_to_exit(), 0);
}

TEST_F(TrayTest, APausedWatchAndALongNameAsThePanelShowsThem) {
  Watcher watcher;
  ASSERT_TRUE(watcher.ready());
  build_app();
  std::string name;
  for (int i = 0; i < 45; ++i) name += "\u00e9";
  start_watching(temp_ / name);
  const auto item = watcher.wait_for_item(pump(), 10s);
  ASSERT_TRUE(item.has_value());
  std::string cut;
  for (int i = 0; i < 39; ++i) cut += "\u00e9";
  EXPECT_EQ(watcher.item_property(*item, "Title", pump()),
            "Korvane \u2014 Watching " + cut + "\u2026 \u00b7 0 files converted");
  // The watched folder goes away: the watch pauses, and the tray says so.
  fs::rename(temp_ / name, temp_ / "moved away");
  const std::string line = "Paused: " + cut + "\u2026 \u00b7 0 files converted";
  EXPECT_EQ(watcher.wait_for_property(*item, "Title", "Korvane \u2014 " + line, pump(), 15s), "Korvane \u2014 " + line);
  const auto menu = watcher.menu(*item, pump());
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[2].label, line);
  EXPECT_FALSE(menu[2].enabled);
  // "Quit Korvane" ends the application with 0.
  ASSERT_TRUE(watcher.click(*item, menu[5].id, pump()));
  EXPECT_EQ(run_to_exit(), 0);
}

TEST_F(TrayTest, AnIconMadeBeforeThePanelStartsShowsWhenItArrives) {
  build_app();
  start_watching(temp_ / "shots_2024 & more");
  app_->background_state().ready.store(true);
  app_->background_state().hidden.store(true);
  on_main_refresh();
  // Made and counted as shown: a hidden application keeps running.
  ASSERT_TRUE(app_->background_state().tray);
  EXPECT_TRUE(app_->background_state().tray->visible.load());
  app_->pump_until([] { return false; }, 200ms);
  Watcher watcher;
  ASSERT_TRUE(watcher.ready());
  const auto item = watcher.wait_for_item(pump(), 10s);
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(watcher.item_property(*item, "Status", pump()), "Active");
  // The texts go in unchanged; over dbusmenu an underscore is doubled, as the protocol wants
  // for a label without an access key.
  EXPECT_EQ(watcher.item_property(*item, "Title", pump()),
            "Korvane \u2014 Watching shots_2024 & more \u00b7 0 files converted");
  const auto menu = watcher.menu(*item, pump());
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[2].label, "Watching shots__2024 & more \u00b7 0 files converted");
  // Turned off in the settings: passive, and with nothing else to do the application ends.
  app_->background_state().run_in_background.store(false);
  on_main_refresh();
  EXPECT_EQ(watcher.wait_for_property(*item, "Status", "Passive", pump(), 5s), "Passive");
  EXPECT_EQ(run_to_exit(), 0);
}

// The program itself: started at sign-in with a saved watch and runInBackground on, it stays
// hidden with its tray; "Stop watching" from the panel ends it with 0.
TEST(TrayOfTheProgram, ASignInStartLivesInTheTrayUntilTheWatchIsStopped) {
  Watcher watcher;
  ASSERT_TRUE(watcher.ready());
  const fs::path folder = fs::path(getenv("HOME")) / "incoming";
  fs::create_directories(folder);
  WatchConfig config;
  config.watchDir = folder.string();
  config.outputDir = (fs::path(getenv("HOME")) / "converted").string();
  const fs::path watch_json = watch_config_path().value();
  test::write_file_text(watch_json, write_watch_config_json(config));
  AppSettings settings;
  settings.runInBackground = true;
  ASSERT_TRUE(save_settings_file(settings).ok());

  test::ProgramRun program(KORVANE_DESKTOP_PATH, {"--autostart"});
  const Watcher::Pump wait = [] { std::this_thread::sleep_for(5ms); };
  const auto item = watcher.wait_for_item(wait, 30s);
  ASSERT_TRUE(item.has_value()) << program.err();
  EXPECT_EQ(watcher.item_property(*item, "Status", wait), "Active");
  EXPECT_EQ(watcher.item_property(*item, "Title", wait), "Korvane \u2014 Watching incoming \u00b7 0 files converted");
  const auto menu = watcher.menu(*item, wait);
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[3].label, "Stop watching");
  ASSERT_TRUE(watcher.click(*item, menu[3].id, wait));
  EXPECT_EQ(program.wait(15s), 0) << program.err();
  EXPECT_FALSE(fs::exists(watch_json));
}

}  // namespace
}  // namespace korvane
