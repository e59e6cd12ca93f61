// The tray's texts and the background logic around it, on a recording tray platform.
#include "integration/tray/tray.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/headless/headless_app.h"
#include "integration/background/background.h"
#include "integration/background/background_state.h"
#include "integration/background/app_watch_host.h"
#include "integration/tray/builtin_tray_icon.h"
#include "support/fake_tray.h"
#include "support/fake_watch.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "watch/persist/config_dir.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The parameters are in a different order from the struct's fields, count before paused, so that
// most table rows can leave paused out.
TrayWatchStatus watching(std::string dir, std::uint64_t count = 0, bool paused = false) {
  return TrayWatchStatus{std::move(dir), paused, count};
}

TEST(TrayTexts, StatusLineTable) {
  const std::string forty(40, 'x');
  // Labels may have 40 characters. 40 stay whole; 41 are cut to 39 plus the ellipsis, which makes
  // 40 again.
  const std::string forty_one(41, 'y');
  // 41 characters of two bytes each: cut after 39 characters, never inside one.
  std::string wide;
  for (int i = 0; i < 41; ++i) wide += "\u00e9";
  // The label is the last path component, split at slashes and backslashes. With a trailing slash
  // that component is empty and the whole path is shown. The singular is used for exactly 1, and
  // the largest 64-bit count must print in full.
  const struct {
    std::optional<TrayWatchStatus> status;
    std::string line;
  } cases[] = {
      {std::nullopt, "No folder is being watched"},
      {watching("/home/u/Pictures/in", 0), "Watching in \u00b7 0 files converted"},
      {watching("/home/u/in", 1), "Watching in \u00b7 1 file converted"},
      {watching("/home/u/in", 2), "Watching in \u00b7 2 files converted"},
      {watching("/home/u/in", 7, true), "Paused: in \u00b7 7 files converted"},
      {watching("/home/u/in/", 3), "Watching /home/u/in/ \u00b7 3 files converted"},
      {watching("C:\\Users\\u\\shots", 3), "Watching shots \u00b7 3 files converted"},
      {watching("", 0), "Watching  \u00b7 0 files converted"},
      {watching("/a/" + forty, 0), "Watching " + forty + " \u00b7 0 files converted"},
      {watching("/a/" + forty_one, 0), "Watching " + std::string(39, 'y') + "\u2026 \u00b7 0 files converted"},
      {watching("/a/" + wide, 0), "Watching " + wide.substr(0, 78) + "\u2026 \u00b7 0 files converted"},
      {watching("/a/Tom & Jerry", 18446744073709551615ull),
       "Watching Tom & Jerry \u00b7 18446744073709551615 files converted"},
  };
  for (const auto& c : cases) EXPECT_EQ(tray_status_text(c.status), c.line) << c.line;
}

TEST(TrayTexts, TooltipIsCutAt120Characters) {
  EXPECT_EQ(tray_tooltip(std::nullopt), "Korvane");
  EXPECT_EQ(tray_tooltip(watching("/x/Tom & Jerry", 1)), "Korvane \u2014 Watching Tom & Jerry \u00b7 1 file converted");
  // "Korvane — Watching " is 19 characters and " · 0 files converted" 20: a 40-character label
  // gives 79; the cut only shows on longer lines, as on a long count.
  EXPECT_EQ(cut_to_characters(std::string(120, 'a'), 120), std::string(120, 'a'));
  // The ellipsis counts towards the limit: 119 letters and the ellipsis make 120 characters.
  EXPECT_EQ(cut_to_characters(std::string(121, 'a'), 120), std::string(119, 'a') + "\u2026");
  std::string mixed;
  // Even places hold one-byte letters and odd places three-byte dashes, so counting bytes instead
  // of characters would cut elsewhere.
  for (int i = 0; i < 121; ++i) mixed += i % 2 ? "\u2014" : "b";
  const std::string cut = cut_to_characters(mixed, 120);
  EXPECT_TRUE(cut.ends_with("\u2026"));
  // The 119 characters kept are 60 letters and 59 dashes, 60 + 177 bytes, and the ellipsis adds 3:
  // 240 in all.
  EXPECT_EQ(cut.size(), 60 * 1 + 59 * 3 + 3u);
}

TEST(TrayMenu, IdsActionsAndIconClicks) {
  EXPECT_EQ(parse_tray_menu_id("tray-open"), TrayMenuAction::Open);
  EXPECT_EQ(parse_tray_menu_id("tray-stop-watching"), TrayMenuAction::StopWatching);
  EXPECT_EQ(parse_tray_menu_id("tray-quit"), TrayMenuAction::Quit);
  // Ids must match exactly. The status line is an entry of the menu too, but has no action.
  for (const char* other : {"tray-status", "Tray-open", "tray-open ", "", "tray-"}) {
    EXPECT_FALSE(parse_tray_menu_id(other).has_value()) << other;
  }
  using E = TrayIconEvent;
  // A left click counts on release, so that press and release together show the window once. A
  // left double click counts although its state is Down.
  const struct {
    E event;
    bool shows;
  } clicks[] = {
      {{E::Kind::Click, E::Button::Left, E::State::Up}, true},
      {{E::Kind::Click, E::Button::Left, E::State::Down}, false},
      {{E::Kind::Click, E::Button::Right, E::State::Up}, false},
      {{E::Kind::Click, E::Button::Middle, E::State::Up}, false},
      {{E::Kind::DoubleClick, E::Button::Left, E::State::Down}, true},
      {{E::Kind::DoubleClick, E::Button::Right, E::State::Up}, false},
      {{E::Kind::Enter, E::Button::Left, E::State::Up}, false},
      {{E::Kind::Move, E::Button::Left, E::State::Up}, false},
      {{E::Kind::Leave, E::Button::Left, E::State::Up}, false},
  };
  for (const auto& click : clicks) {
    // A new application for each case starts the window count at zero.
    HeadlessApp app;
    app.run_on_main_thread_and_wait([&] { handle_tray_icon_event(app, click.event); });
    EXPECT_EQ(app.main_window_shows(), click.shows ? 1 : 0);
  }
}

TEST(TrayIconImage, WindowIconBuiltInIconOrThePlainSquare) {
  // Two pixels of four bytes, 2 * 1 * 4 = 8, so the size fits and the window's own icon is used
  // unchanged.
  const TrayImage window{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(tray_icon_image(window), window);
  std::string error;
  const std::optional<TrayImage> builtin = decode_tray_png(builtin_tray_icon_png(), error);
  ASSERT_TRUE(builtin.has_value()) << error;
  EXPECT_EQ(builtin->width, 32u);
  EXPECT_EQ(builtin->height, 32u);
  EXPECT_EQ(builtin->rgba.size(), 32u * 32 * 4);
  // A zero width, a zero height or missing pixels make an image unusable, and the built-in icon is
  // taken as if there were no window icon.
  for (const TrayImage& unusable : {TrayImage{0, 1, {1, 2, 3, 4}}, TrayImage{1, 0, {1, 2, 3, 4}}, TrayImage{1, 1, {}}}) {
    EXPECT_EQ(tray_icon_image(unusable), *builtin);
  }
  EXPECT_EQ(tray_icon_image(std::nullopt), *builtin);
  // The first four bytes are those of a real PNG and the rest is not, so decoding must fail with
  // an error text even when the start looks right.
  const std::uint8_t garbage[] = {0x89, 'P', 'N', 'G', 0, 1, 2};
  EXPECT_FALSE(decode_tray_png(garbage, error).has_value());
  EXPECT_FALSE(error.empty());
  const TrayImage plain = plain_tray_icon();
  ASSERT_EQ(plain.rgba.size(), 32u * 32 * 4);
  const auto pixel = [&](int x, int y) {
    // Pixels lie row by row with four bytes each: (1, 15) starts at (15 * 32 + 1) * 4 = 1924.
    const std::uint8_t* p = &plain.rgba[(y * 32 + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // The border is two pixels wide, columns and rows 0, 1, 30 and 31. The inner points below
  // include (2, 2) and (29, 29), the first and last inside it.
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 15}, {30, 5}, {31, 31}, {15, 30}}) {
    EXPECT_EQ(pixel(x, y), (std::array<int, 4>{0x1E, 0x3A, 0x8A, 0xFF}));
  }
  for (const auto& [x, y] : {std::pair{2, 2}, {15, 15}, {29, 29}}) {
    EXPECT_EQ(pixel(x, y), (std::array<int, 4>{0x3B, 0x82, 0xF6, 0xFF}));
  }
}

class BackgroundTest : public ::testing::Test {
 protected:
  // The order of the members matters: the folder comes before the two variables that point into
  // it, and the variables before the application. The tray platform is declared before the
  // application as well, so it outlives the application that holds its address.
  BackgroundTest()
      : home_("HOME", temp_.path().c_str()), config_("XDG_CONFIG_HOME", (temp_ / "config").c_str()) {
    app_.set_tray_platform(&platform_);
  }

  // Tray work belongs on the main thread. Waiting for it lets the checks that follow read the
  // results without a race.
  void on_main(const std::function<void()>& work) { app_.run_on_main_thread_and_wait(work); }
  void refresh() { on_main([&] { request_tray_refresh(app_); }); }
  BackgroundState& background() { return app_.background_state(); }

  test::TempDir temp_;
  test::ScopedEnv home_;
  test::ScopedEnv config_;
  test::LogCapture log_;
  test::FakeTrayPlatform platform_;
  HeadlessApp app_;
};

TEST_F(BackgroundTest, TheTrayFollowsTheWatchWhileRunningInTheBackground) {
  background().run_in_background.store(true);
  refresh();
  EXPECT_EQ(platform_.create_attempts, 0);  // no watch: nothing to show
  test::install_fake_watch(app_.watch_state(), "/home/u/Pictures/in");
  refresh();
  ASSERT_TRUE(platform_.created.has_value());
  const TrayIconSpec& spec = *platform_.created;
  EXPECT_EQ(spec.id, "korvane-tray");
  EXPECT_EQ(spec.tooltip, "Korvane \u2014 Watching in \u00b7 0 files converted");
  EXPECT_EQ(spec.activate_item_id, "tray-open");
  // The size is asserted first because the loop below indexes the menu by the expected entries.
  ASSERT_EQ(spec.menu.size(), 6u);
  const std::vector<std::tuple<std::string, std::string, bool, bool>> menu{
      {"tray-open", "Open Korvane", true, false},
      {"", "", true, true},
      {"tray-status", "Watching in \u00b7 0 files converted", false, false},
      {"tray-stop-watching", "Stop watching", true, false},
      {"", "", true, true},
      {"tray-quit", "Quit Korvane", true, false}};
  for (std::size_t i = 0; i < menu.size(); ++i) {
    const TrayMenuEntry& entry = spec.menu[i];
    EXPECT_EQ(std::tie(entry.id, entry.text, entry.enabled, entry.separator), menu[i]) << i;
  }
  // Only what changed is set again; an unchanged refresh makes no call.
  test::set_fake_watch_count(app_.watch_state(), 1);
  // The first refresh sets the two changed texts and the second finds nothing to set, which leaves
  // three calls together with "create".
  refresh();
  refresh();
  EXPECT_EQ(platform_.calls, (std::vector<std::string>{
                                 "create", "status Watching in \u00b7 1 file converted",
                                 "tooltip Korvane \u2014 Watching in \u00b7 1 file converted"}));
  // Off in the settings: hidden once; a refresh while hidden makes no platform call.
  background().run_in_background.store(false);
  refresh();
  refresh();
  EXPECT_EQ(platform_.calls.back(), "hide");
  // The three calls from before and a single "hide", although two refreshes ran.
  EXPECT_EQ(platform_.calls.size(), 4u);
  background().run_in_background.store(true);
  refresh();
  EXPECT_EQ(platform_.calls.back(), "show");
  // The hidden icon is shown again, not created a second time.
  EXPECT_EQ(platform_.create_attempts, 1);
  EXPECT_TRUE(log_.records().empty());
}

TEST_F(BackgroundTest, RefreshRequestsFromOtherThreadsAreCoalesced) {
  background().run_in_background.store(true);
  test::install_fake_watch(app_.watch_state(), "/w/in");
  platform_.create_error = "no panel";  // each refresh tries to create the icon
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // This job holds the main thread until the promise is set, so both requests below arrive while
  // no refresh can run.
  app_.run_on_main_thread([released] { released.wait(); });
  // The requests must come from another thread, because on the main thread a refresh runs at once
  // and nothing could be merged. Joining makes sure both are in before the main thread is let go.
  std::thread([&] {
    request_tray_refresh(app_);
    request_tray_refresh(app_);
  }).join();
  release.set_value();
  // Jobs run in the order they were queued, so when this empty one returns the merged refresh is
  // done.
  on_main([] {});
  EXPECT_EQ(platform_.create_attempts, 1);
  EXPECT_FALSE(background().refresh_pending.load());
  // On the main thread the refresh runs before the request returns.
  on_main([&] {
    request_tray_refresh(app_);
    EXPECT_EQ(platform_.create_attempts, 2);
  });
  // Two refreshes failed, one merged and one direct, and each is logged.
  EXPECT_EQ(log_.records(), std::vector<std::string>(2, "[warning] [korvane_lib::integration::background] The tray "
                                                        "icon could not be shown: no panel"));
}

TEST_F(BackgroundTest, ARequestDuringARefreshLeadsToAnotherOne) {
  background().run_in_background.store(true);
  test::install_fake_watch(app_.watch_state(), "/w/in");
  refresh();
  std::thread requester;
  bool requested = false;
  // The hook runs in the middle of a refresh that has already read the count 4. It raises the
  // count to 5 and asks from another thread; exchange keeps the second refresh from doing this
  // again.
  platform_.on_status_text = [&](const std::string&) {
    if (std::exchange(requested, true)) return;
    test::set_fake_watch_count(app_.watch_state(), 5);
    requester = std::thread([&] { request_tray_refresh(app_); });
  };
  test::set_fake_watch_count(app_.watch_state(), 4);
  refresh();
  // The request is known to be queued only after the join; the empty job that follows then waits
  // for its refresh.
  requester.join();
  on_main([] {});
  EXPECT_EQ(platform_.calls[1], "status Watching in \u00b7 4 files converted");
  // The calls are create, status 4, tooltip 4, status 5. If a request during a running refresh
  // were merged into it, the 5 would never be shown.
  EXPECT_EQ(platform_.calls[3], "status Watching in \u00b7 5 files converted");
}

TEST_F(BackgroundTest, TheQuitRuleNeedsReadyHiddenAndNoVisibleTray) {
  // The first three cases each break one of the conditions, and the last meets them all.
  const struct {
    bool ready;
    bool hidden;
    bool tray;
    bool quits;
  } cases[] = {
      {false, true, false, false}, {true, false, false, false}, {true, true, true, false},
      {true, true, false, true},
  };
  for (const auto& c : cases) {
    test::FakeTrayPlatform platform;
    HeadlessApp app;
    app.set_tray_platform(&platform);
    app.background_state().ready.store(c.ready);
    app.background_state().hidden.store(c.hidden);
    app.background_state().run_in_background.store(c.tray);
    // A visible tray needs both the setting and a watch; with the setting off no icon is created.
    if (c.tray) test::install_fake_watch(app.watch_state(), "/w/in");
    app.run_on_main_thread_and_wait([&] { request_tray_refresh(app); });
    EXPECT_EQ(app.exit_status(), c.quits ? std::optional<int>(0) : std::nullopt)
        << c.ready << c.hidden << c.tray;
  }
  // The fixture's log capture covers all four applications, so one line means that the three that
  // go on say nothing.
  EXPECT_EQ(log_.records(),
            std::vector<std::string>{
                "[info] [korvane_lib::integration::background] Nothing left to do in the background; exiting"});
}

TEST_F(BackgroundTest, ClosingHidesToTheTrayOnlyInTheBackgroundWithAWatch) {
  app_.show_window("main");
  // kept starts as the opposite of what is expected, so a job that never ran would be noticed.
  bool kept = true;
  on_main([&] { kept = hide_main_window_to_tray(app_); });
  EXPECT_FALSE(kept);  // the setting is off
  background().run_in_background.store(true);
  on_main([&] { kept = hide_main_window_to_tray(app_); });
  EXPECT_FALSE(kept);  // no watch
  // Both refusals are decided before the tray platform is asked for anything.
  EXPECT_EQ(platform_.create_attempts, 0);

  test::install_fake_watch(app_.watch_state(), "/w/in");
  platform_.create_error = "no panel";
  on_main([&] { kept = hide_main_window_to_tray(app_); });
  EXPECT_FALSE(kept);
  // Without an icon the user could not get the window back, so it is not hidden, and the false
  // result lets the close go ahead.
  EXPECT_TRUE(app_.is_window_visible("main"));
  EXPECT_EQ(log_.records(), std::vector<std::string>{"[warning] [korvane_lib::integration::background] Closing "
                                                     "instead of hiding, the tray icon is unavailable: no panel"});
  platform_.create_error.clear();
  on_main([&] { kept = hide_main_window_to_tray(app_); });
  EXPECT_TRUE(kept);
  EXPECT_FALSE(app_.is_window_visible("main"));
  EXPECT_TRUE(background().hidden.load());
  ASSERT_TRUE(background().tray);
  EXPECT_TRUE(background().tray->visible.load());

  // "Open Korvane" brings the window back; the tray stays while the watch runs.
  on_main([&] { platform_.created->on_menu("tray-open"); });
  // Opening undoes the three effects of hiding: the window is visible, the flag is cleared and the
  // window gets the focus.
  EXPECT_TRUE(app_.is_window_visible("main"));
  EXPECT_FALSE(background().hidden.load());
  EXPECT_EQ(app_.main_window_focuses(), 1);
  // The status line does nothing when chosen, so no exit is asked for.
  on_main([&] { platform_.created->on_menu("tray-status"); });
  EXPECT_FALSE(app_.exit_status().has_value());
}

TEST_F(BackgroundTest, StopWatchingFromTheMenuWhileHiddenEndsTheApplication) {
  // The path leads into the temporary folder through the variables set by the fixture, so no real
  // configuration is removed.
  const fs::path watch_json = watch_config_path().value();
  test::write_file_text(watch_json, "{}");
  background().run_in_background.store(true);
  // The quit rule needs this as well as a hidden window and no tray; without it the application
  // would stay running after the watch stops.
  background().ready.store(true);
  test::install_fake_watch(app_.watch_state(), "/w/in", 3);
  app_.show_window("main");
  bool kept = false;
  on_main([&] { kept = hide_main_window_to_tray(app_); });
  ASSERT_TRUE(kept);
  on_main([&] {
    // The click stops the watch, the refresh then finds none and hides the icon, and with the
    // window hidden too the quit rule asks for exit status 0.
    platform_.created->on_menu("tray-stop-watching");
    // The refresh ran inside: the tray is hidden and the exit asked for when the click returns.
    EXPECT_EQ(platform_.calls.back(), "hide");
    EXPECT_EQ(app_.exit_status(), 0);
  });
  // The saved configuration goes along with the running watch, and the page is told by an event
  // with a null payload.
  EXPECT_FALSE(fs::exists(watch_json));
  EXPECT_FALSE(app_.watch_state().has_active_watch());
  EXPECT_EQ(app_.recorded_events().events(), (std::vector<platform::RecordedEvent>{{"watch-stopped", "null"}}));
}

TEST_F(BackgroundTest, StopWatchingWithoutAWatchOrAFile) {
  // stop_watching returns whether a watch was running. The event goes out even without one, and a
  // file that was not there is not worth a log line.
  bool stopped = true;
  on_main([&] { stopped = stop_watching(app_); });
  EXPECT_FALSE(stopped);
  EXPECT_EQ(app_.recorded_events().events(), (std::vector<platform::RecordedEvent>{{"watch-stopped", "null"}}));
  EXPECT_TRUE(log_.records().empty());
  // A watch.json that cannot be removed (a folder in its place) is logged.
  fs::create_directories(watch_config_path().value() / "inside");
  on_main([&] { stop_watching(app_); });
  ASSERT_EQ(log_.records().size(), 1u);
  EXPECT_TRUE(log_.records()[0].starts_with(
      "[warning] [korvane_lib::watch::persist] Couldn't remove saved watch configuration: "))
      << log_.records()[0];
}

TEST_F(BackgroundTest, QuitFromTheMenuEndsWithZero) {
  background().run_in_background.store(true);
  test::install_fake_watch(app_.watch_state(), "/w/in");
  refresh();
  on_main([&] { platform_.created->on_menu("tray-quit"); });
  EXPECT_EQ(app_.exit_status(), 0);
  EXPECT_TRUE(app_.watch_state().has_active_watch());  // the exit handling stops it
}

TEST_F(BackgroundTest, ATrayThatCannotBeShownAgainStaysHidden) {
  background().run_in_background.store(true);
  test::install_fake_watch(app_.watch_state(), "/w/in");
  refresh();
  // The icon must exist and be hidden first, so that the next refresh takes the path that shows it
  // again and not the one that creates it.
  background().run_in_background.store(false);
  refresh();
  background().run_in_background.store(true);
  platform_.show_error = "gone";
  refresh();
  // The flag follows what really happened: a failed show leaves it false, even though the setting
  // and the watch call for an icon.
  EXPECT_FALSE(background().tray->visible.load());
  EXPECT_EQ(log_.records(), std::vector<std::string>{"[warning] [korvane_lib::integration::background] The tray "
                                                     "icon could not be shown: gone"});
}

}  // namespace
}  // namespace korvane
