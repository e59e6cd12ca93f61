// A second launch of the real Korvane program hands its files to the running instance (a
// window in this process holding the single-instance socket), whose page gets them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "app/commands/command_list.h"
#include "context/app_context.h"
#include "context/test_page_assets.h"
#include "integration/single_instance/second_launch.h"
#include "integration/single_instance/single_instance.h"
#include "platform/desktop/desktop_app.h"
#include "platform/user_folders.h"
#include "support/log_capture.h"
#include "support/test_desktop_app.h"
#include "support/test_support.h"
#include "watch/persist/config_dir.h"
#include "watch/records/watch_config_json.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SecondLaunchOfTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = build_context(test_page_assets());
    auto built = test::build_test_desktop_app(context_, temp_.path());
    ASSERT_TRUE(built.app) << built.error;
    app_ = std::move(built.app);
    auto acquired = SingleInstance::acquire(platform::app_runtime_folder());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(acquired));
    instance_ = std::move(std::get<std::unique_ptr<SingleInstance>>(acquired));
    ASSERT_TRUE(serve_second_launches(*instance_, *app_));
    // The page loads hidden, as a start at sign-in leaves it.
    ASSERT_TRUE(app_->pump_until([&] { return app_->page_loaded(); }, 15s));
    fs::create_directories(temp_ / "elsewhere/sub");
    test::write_file_text(temp_ / "elsewhere/a.jpg", "a");
    test::write_file_text(temp_ / "elsewhere/b.png", "b");
  }

  // Runs Korvane from the folder "elsewhere" while this process keeps its loop turning.
  test::ProcessResult launch(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"sh", "-c", "cd \"$0\" && exec \"$@\"", (temp_ / "elsewhere").string(),
                                  KORVANE_DESKTOP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    auto run = std::async(std::launch::async, [argv] { return test::run_process(argv); });
    while (run.wait_for(5ms) != std::future_status::ready) app_->pump_until([] { return false; }, 5ms);
    return run.get();
  }

  std::string page(const std::string& body) { return app_->run_page_script(body, 5s).value_or("(no answer)"); }

  test::TempDir temp_;
  AppContext context_;
  std::unique_ptr<desktop::DesktopApp> app_;
  std::unique_ptr<SingleInstance> instance_;
};

TEST_F(SecondLaunchOfTheProgram, FilesGoPendingUntilThePageAsksThenAsOneEvent) {
  const std::string a = (temp_ / "elsewhere/a.jpg").string();
  const std::string b = (temp_ / "elsewhere/./b.png").string();
  const auto first = launch({"a.jpg", "./b.png"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_TRUE(app_->pump_until([&] { return app_->is_window_visible("main"); }, 5s));
  page("window.__opened = []; window.__KORVANE__.listen('open-files', (e) => window.__opened.push(e.payload));"
       "return true;");
  // The page had not asked yet: pending, in order, once.
  app_->pump_until([] { return false; }, 500ms);
  EXPECT_EQ(page("return window.__opened;"), "[]");
  EXPECT_EQ(page("return await window.__KORVANE__.invoke('get_initial_files');"),
            "[\"" + a + "\",\"" + b + "\"]");
  // Now that it has asked, a later launch arrives as one event with both paths.
  EXPECT_EQ(launch({"a.jpg", "./b.png", "a.jpg"}).status, 0);
  std::string opened;
  app_->pump_until([&] {
    opened = page("return window.__opened;");
    return opened != "[]";
  }, 5s);
  app_->pump_until([] { return false; }, 500ms);
  EXPECT_EQ(page("return window.__opened;"), "[[\"" + a + "\",\"" + b + "\"]]");
}

TEST_F(SecondLaunchOfTheProgram, ASignInLaunchShowsNothing) {
  // A sign-in launch only gets this far with a saved watch to restore.
  WatchConfig config;
  config.watchDir = (temp_ / "elsewhere").string();
  config.outputDir = (temp_ / "out").string();
  test::write_file_text(watch_config_path().value(), write_watch_config_json(config));
  test::LogCapture log;
  const auto signed_in = launch({"--autostart", "a.jpg"});
  EXPECT_EQ(signed_in.status, 0) << signed_in.err;
  const std::string ignored = "[info] [korvane_lib::integration::open_files] Sign-in start ignored: already running";
  EXPECT_TRUE(app_->pump_until([&] { return log.records() == std::vector<std::string>{ignored}; }, 5s));
  EXPECT_FALSE(app_->is_window_visible("main"));
  EXPECT_EQ(page("return await window.__KORVANE__.invoke('get_initial_files');"), "[]");
}

TEST_F(SecondLaunchOfTheProgram, WithoutAnAnswerTheLaunchFailsWithALine) {
  // A holder that took the lock but never answers: the launch gives up with status 1.
  instance_.reset();
  const fs::path folder = platform::app_runtime_folder();
  auto silent = SingleInstance::acquire(folder);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(silent));
  const auto start = std::chrono::steady_clock::now();
  const auto refused = launch({"a.jpg"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "Korvane is already running, but this launch could not be handed over to it: it did not "
                         "confirm the hand-over\n");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 9s);
}

}  // namespace
}  // namespace korvane
