// The real window on a virtual display (see run-with-display): the page under its policy,
// commands and host commands through the bridge, events from other threads, and the asset
// protocol's scope.
#include "platform/desktop/desktop_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/command_list.h"
#include "context/app_context.h"
#include "context/content_policy.h"
#include "context/test_page_assets.h"
#include "integration/open_files/preview_access.h"
#include "json/writer.h"
#include "support/test_desktop_app.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The test page with the hash of its second inline script left out of the policy.
const PageAssets& page_with_an_unlisted_script() {
  // The entries of hashes view the text held by listed, and callers receive a reference, so all of
  // these are static and each is declared after what it is built from.
  static const std::string listed = sha256_source("window.__hashedRan = true;");
  static const std::string_view hashes[] = {listed};
  static const PageScriptHashes pages[] = {{"/index.html", hashes}};
  static const PageAssets assets = [] {
    PageAssets copy = test_page_assets();
    copy.page_script_hashes = pages;
    return copy;
  }();
  return assets;
}

// A JSON string is also a JavaScript string literal, so the result can be pasted into a script
// body whatever quotes or backslashes the text has.
std::string quoted(const std::string& text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

// Each test gets its own folder, context and window. Members are destroyed in reverse order, so
// the window goes first, then the context, and last the folder.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = build_context(page_with_an_unlisted_script());
    // Home is the only folder in the asset scope; the asset test relies on files beside it being
    // outside.
    context_.asset_scope_folders = {home()};
    fs::create_directories(home());
    auto built = test::build_test_desktop_app(context_, temp_.path());
    ASSERT_TRUE(built.app) << built.error;
    app_ = std::move(built.app);
    ASSERT_TRUE(app_->show_window("main").ok());
    ASSERT_TRUE(app_->pump_until([&] { return app_->page_loaded(); }, 15s));
  }

  fs::path home() const { return temp_ / "home"; }

  // The JSON text of a script's result in the page.
  std::string page(const std::string& body) {
    std::string error;
    auto result = app_->run_page_script(body, 10s, &error);
    // A failed script is reported here without stopping the test. The empty string it gives is no
    // JSON text, so a caller's comparison fails too.
    EXPECT_TRUE(result.has_value()) << error;
    return result.value_or("");
  }

  test::TempDir temp_;
  AppContext context_;
  std::unique_ptr<desktop::DesktopApp> app_;
};

TEST_F(WindowTest, ThePageLoadsUnderItsPolicy) {
  EXPECT_EQ(page("return location.href;"), "\"korvane://localhost/index.html\"");
  EXPECT_EQ(page("return [!!window.__hashedRan, !!window.__unlistedRan, !!window.__moduleRan, "
                 "getComputedStyle(document.getElementById('root')).color, typeof window.__KORVANE__];"),
            R"x([true,false,true,"rgb(1, 2, 3)","object"])x");
  // The nonced inline style painted the background.
  const auto pixel = app_->snapshot_pixel(5, 5, 10s);
  ASSERT_TRUE(pixel.has_value());
  EXPECT_EQ(*pixel, (std::array<std::uint8_t, 4>{0xff, 0xfe, 0xf5, 0xff}));
  // The page cannot navigate away from its own scheme.
  page("location.href = 'https://example.com/'; return true;");
  // The condition never holds, so this just runs the event loop for 300 ms, time in which a
  // permitted navigation would show up in location.href.
  app_->pump_until([] { return false; }, 300ms);
  EXPECT_EQ(page("return location.href;"), "\"korvane://localhost/index.html\"");
}

TEST_F(WindowTest, CommandsRoundTripRepliesAndRejectionsAsText) {
  // Turns both outcomes of a promise into an object the script can return: ok for a reply, or the
  // type and value of a rejection, which shows that errors arrive as strings.
  const std::string call = "const k = window.__KORVANE__; const settle = (p) => p.then("
                           "(v) => ({ok: v}), (e) => ({type: typeof e, err: e}));";
  EXPECT_EQ(page(call + "return await settle(k.invoke('get_shell_extension_status'));"),
            R"({"ok":{"available":false,"registered":false}})");
  EXPECT_EQ(page(call + "return await settle(k.invoke('set_shell_extension', {}));"),
            R"({"type":"string","err":"invalid args `enabled` for command `set_shell_extension`: command set_shell_extension missing required key enabled"})");
  EXPECT_EQ(page(call + "return await settle(k.invoke('Get_settings'));"),
            R"({"type":"string","err":"Command Get_settings not found"})");
  EXPECT_EQ(page(call + "return await settle(k.invoke('plugin:app|version'));"), R"({"ok":"1.1.0"})");
  EXPECT_EQ(page(call + "return await settle(k.invoke('plugin:window|minimize'));"),
            R"({"type":"string","err":"window.minimize not allowed"})");
  EXPECT_EQ(page(call + "await k.invoke('plugin:window|set_size', {width: 1200, height: 800});"
                        "return await settle(k.invoke('plugin:window|is_visible'));"),
            R"({"ok":true})");
}

TEST_F(WindowTest, AnEventFromAWorkerThreadReachesAListener) {
  // The second listener is taken off again at once, so 'removed' in the result would mean that
  // off() has no effect.
  page("window.__got = []; window.__KORVANE__.listen('test-event', (e) => window.__got.push([e.event, e.payload]));"
       "const off = window.__KORVANE__.listen('test-event', () => window.__got.push('removed')); off(); return true;");
  // This thread waits in join without running the event loop, so emit has to hand the event over
  // and return; if it waited for the page, the test would hang.
  std::thread worker([&] { EXPECT_TRUE(app_->emit("test-event", R"({"n":7,"text":"a\"b"})").ok()); });
  worker.join();
  EXPECT_FALSE(app_->emit("Test_Event", "{}").ok());
  std::string got;
  // Each round asks the page afresh, and [] means nothing has arrived. The last answer stays in
  // got for the exact comparison.
  app_->pump_until([&] {
    got = page("return window.__got;");
    return got != "[]";
  }, 10s);
  EXPECT_EQ(got, R"([["test-event",{"n":7,"text":"a\"b"}]])");
}

TEST_F(WindowTest, WindowsAreReachedByLabelFromAnyThread) {
  EXPECT_TRUE(app_->has_window("main"));
  EXPECT_TRUE(app_->is_window_visible("main"));
  EXPECT_FALSE(app_->has_window("other"));
  EXPECT_EQ(app_->show_window("other").error(), "Window other not found");
  std::thread worker([&] { EXPECT_TRUE(app_->hide_window("main").ok()); });
  worker.join();
  // The hide came from another thread, so its effect is awaited with the loop running; the show
  // below is made on this thread and checked at once.
  EXPECT_TRUE(app_->pump_until([&] { return !app_->is_window_visible("main"); }, 5s));
  EXPECT_TRUE(app_->show_window("main").ok());
  EXPECT_TRUE(app_->is_window_visible("main"));
}

TEST_F(WindowTest, TheAssetProtocolServesScopedPicturesOnly) {
  fs::create_directories(home() / "Pictures/.private");
  fs::create_directories(temp_ / "outside");
  const fs::path picture = test::fixture_path("alpha.png");
  fs::copy_file(picture, home() / "Pictures/in-home.png");
  fs::copy_file(picture, home() / "Pictures/.private/hidden.png");
  fs::copy_file(picture, temp_ / "outside/allowed.png");
  fs::copy_file(picture, temp_ / "outside/secret.png");
  fs::create_symlink(temp_ / "outside/secret.png", home() / "Pictures/link-out.png");
  // Grants this one file, not its folder: secret.png beside it is still refused below.
  allow_file_preview(*app_, temp_ / "outside/allowed.png");
  const auto source = [](const fs::path& path) { return "k.convertFileSrc(" + quoted(path.string()) + ")"; };
  // onerror resolves with -1 instead of rejecting, so one failed picture doesn't hide the results
  // of the others. A success gives the picture's width, 32 here.
  const std::string load =
      "const k = window.__KORVANE__; const load = (src) => new Promise((done) => { const image = new Image();"
      "image.onload = () => done(image.naturalWidth); image.onerror = () => done(-1); image.src = src; });";
  EXPECT_EQ(page(load + "return [await load(" + source(home() / "Pictures/in-home.png") + "), await load(" +
                 source(temp_ / "outside/allowed.png") + ")];"),
            "[32,32]");
  // All four paths lead to existing pictures, so a -1 here is a refusal. The first climbs from
  // home/Pictures by two .. steps and enters outside; the second is a link in home with its target
  // outside; the third lies under a dot folder; the last is the neighbour of the allowed file.
  EXPECT_EQ(page(load + "return [await load(" + source(home() / "Pictures/../../outside/secret.png") + "), await load(" +
                 source(home() / "Pictures/link-out.png") + "), await load(" +
                 source(home() / "Pictures/.private/hidden.png") + "), await load(" +
                 source(temp_ / "outside/secret.png") + ")];"),
            "[-1,-1,-1,-1]");
}

}  // namespace
}  // namespace korvane
