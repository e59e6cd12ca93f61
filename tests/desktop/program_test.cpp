// The Korvane program itself, started as a child process on the virtual display with the
// test's temporary HOME and XDG folders (see run-with-display).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_log.h"
#include "integration/startup/startup_lock.h"
#include "storage/settings/settings_file.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "watch/persist/config_dir.h"
#include "watch/records/watch_config_json.h"

// The tests launch the built binary as a child process and judge it from outside: by exit status,
// captured output, the log file, the files it leaves behind and the windows that xwininfo reports.
// Input reaches the child only through arguments, environment and files, so a saved watch,
// settings or window state must be written before the launch. The child runs at its own pace,
// which is why results are polled for with a deadline.
extern char** environ;

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

fs::path program_path() { return KORVANE_DESKTOP_PATH; }

// A run of the program with its output in files.
class Program : public test::ProgramRun {
 public:
  explicit Program(const std::vector<std::string>& args, const std::vector<std::string>& unset = {})
      : ProgramRun(program_path(), args, unset) {}
};

using test::eventually;

// An absent log reads as empty text, so polling can begin before the program has created the file.
std::string log_text() {
  const fs::path file = application_log_file();
  return fs::exists(file) ? test::read_file_text(file) : std::string();
}

struct MappedWindow {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The program's top-level windows that are mapped on the display.
std::vector<MappedWindow> mapped_korvane_windows() {
  std::vector<MappedWindow> out;
  // The tree lists unmapped windows too and does not give their map state, so each matching line
  // is looked up again by its id.
  std::istringstream tree(test::run_process({"xwininfo", "-root", "-tree"}).out);
  for (std::string line; std::getline(tree, line);) {
    if (line.find("\"Korvane\": (") == std::string::npos) continue;
    std::istringstream words(line);
    std::string id;
    words >> id;
    const std::string info = test::run_process({"xwininfo", "-id", id}).out;
    if (info.find("Map State: IsViewable") == std::string::npos) continue;
    // atoi skips the blanks after the label and stops at the first non-digit, so "Width: 1400"
    // gives 1400. A label that is not found gives 0.
    auto number = [&](const std::string& label) {
      const std::size_t at = info.find(label);
      return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + label.size());
    };
    MappedWindow window{number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
                        number("Height:")};
    // Windows narrower than 100 pixels are not counted, and neither is one whose width could not
    // be read and came out as 0.
    if (window.width >= 100) out.push_back(window);
  }
  return out;
}

fs::path config_folder() { return config_dir().value(); }

TEST(Program, ShowsItsWindowEndsWithZeroOnSigtermAndRestoresItsStateNextStart) {
  {
    Program program({});
    // front() below needs a non-empty list, so the test has to stop here when no window appeared.
    ASSERT_TRUE(eventually([] { return mapped_korvane_windows().size() == 1; }, 15s)) << program.err();
    const MappedWindow window = mapped_korvane_windows().front();
    EXPECT_EQ(window.width, 1400);
    EXPECT_EQ(window.height, 900);
    // Centred on a display 1600 pixels wide: (1600 - 1400) / 2 = 100.
    EXPECT_EQ(window.x, (1600 - 1400) / 2);
    EXPECT_TRUE(eventually([] { return log_text().find("[info] [korvane_lib] Korvane starting up...") != std::string::npos; }, 10s));
    EXPECT_EQ(program.terminate(15s), 0);
    EXPECT_NE(program.out().find("Korvane starting up..."), std::string::npos);
  }
  // Looked at only after terminate() has returned, when the program can no longer be writing it.
  const fs::path state = config_folder() / ".window-state.json";
  ASSERT_TRUE(fs::exists(state));
  EXPECT_NE(test::read_file_text(state).find("\"width\": 1400"), std::string::npos);

  // Size and x differ from the 1400 by 900 at x = 100 seen above, so a match must come from this
  // file.
  test::write_file_text(state, R"({"main":{"width":1200,"height":800,"x":40,"y":30,"maximized":false}})");
  {
    Program program({});
    ASSERT_TRUE(eventually([] { return mapped_korvane_windows().size() == 1; }, 15s)) << program.err();
    const MappedWindow window = mapped_korvane_windows().front();
    EXPECT_EQ(window.width, 1200);
    EXPECT_EQ(window.height, 800);
    EXPECT_EQ(window.x, 40);
    EXPECT_EQ(window.y, 30);
    EXPECT_EQ(program.terminate(15s), 0);
  }
  // A rectangle on no monitor keeps the window centred.
  test::write_file_text(state, R"({"main":{"width":1200,"height":800,"x":5000,"y":30,"maximized":false}})");
  {
    Program program({});
    ASSERT_TRUE(eventually([] { return mapped_korvane_windows().size() == 1; }, 15s)) << program.err();
    // The saved width still applies: (1600 - 1200) / 2 = 200, where the default width would give
    // 100.
    EXPECT_EQ(mapped_korvane_windows().front().x, (1600 - 1200) / 2);
    EXPECT_EQ(program.terminate(15s), 0);
  }
}

TEST(Program, WithoutADisplayStartUpFailsWith101AfterWaitingForAHeldLock) {
  const std::vector<std::string> no_display{"DISPLAY", "WAYLAND_DISPLAY"};
  {
    Program program({}, no_display);
    EXPECT_EQ(program.wait(15s), 101);
    EXPECT_LT(program.ran_for(), 4s);
    EXPECT_NE(program.err().find("error while building the application"), std::string::npos) << program.err();
  }
  // Another launch holds the start-up lock: this one waits about 5 s, then goes on.
  auto held = acquire_startup_lock(startup_lock_path());
  // The variable lives to the end of the test, past the child's whole run; the lower time bound
  // below depends on the lock staying held.
  ASSERT_TRUE(held.has_value());
  Program program({}, no_display);
  EXPECT_EQ(program.wait(15s), 101);
  // The bounds tell one full wait of about 5 s from none, which ends within 4 s above, and from
  // two, which would take about 10 s.
  EXPECT_GE(program.ran_for(), 4900ms);
  EXPECT_LT(program.ran_for(), 9s);
}

TEST(Program, ASignInLaunchWithoutASavedWatchEndsAtOnce) {
  Program program({"--autostart"});
  EXPECT_EQ(program.wait(10s), 0);
  // With no lock file, the launch ended before it got as far as the start-up lock.
  EXPECT_FALSE(fs::exists(startup_lock_path()));
  EXPECT_TRUE(mapped_korvane_windows().empty());
  EXPECT_EQ(program.out(), "");
}

TEST(Program, AnArgumentThatIsNotUtf8IsLeftOutOfARelaunch) {
  // The relaunch gets --autostart (and nothing else) and, with no saved watch, ends silently.
  const auto relaunch = test::run_process({"env", "-u", "DISPLAY", program_path().string(), "\xff\xfe", "--autostart"});
  EXPECT_EQ(relaunch.status, 0);
  EXPECT_EQ(relaunch.err, "");
  EXPECT_FALSE(fs::exists(startup_lock_path()));
  // Without --autostart the relaunch starts up (and, with no display, fails on its own).
  const auto started = test::run_process({"env", "-u", "DISPLAY", program_path().string(), "a\xffz"});
  // This is the status of the first process; the relaunch's own failure shows only in the error
  // output.
  EXPECT_EQ(started.status, 0);
  EXPECT_NE(started.err.find("error while building the application"), std::string::npos) << started.err;
  EXPECT_TRUE(fs::exists(startup_lock_path()));
}

TEST(Program, AHiddenSignInStartNeverMapsTheWindow) {
  WatchConfig config;
  config.watchDir = (fs::path(getenv("HOME")) / "in").string();
  config.outputDir = (fs::path(getenv("HOME")) / "out").string();
  test::write_file_text(watch_config_path().value(), write_watch_config_json(config));
  AppSettings settings;
  // Set together with the saved watch, since a sign-in launch without a watch ends at once and
  // would never log the line awaited below.
  settings.runInBackground = true;
  ASSERT_TRUE(save_settings_file(settings).ok());

  Program program({"--autostart"});
  ASSERT_TRUE(eventually([] {
    return log_text().find("Started at sign-in: staying in the notification area") != std::string::npos;
  }, 15s)) << program.err();
  EXPECT_NE(log_text().find("Korvane starting up..."), std::string::npos);
  // The log line alone does not rule out a window mapped a little later, so a late one gets half a
  // second to appear.
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(mapped_korvane_windows().empty());
  EXPECT_EQ(program.terminate(15s), 0);
}

}  // namespace
}  // namespace korvane
