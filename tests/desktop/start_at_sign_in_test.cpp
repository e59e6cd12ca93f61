// The program's check of its start-at-sign-in entry at every start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/app_log.h"
#include "storage/settings/settings_file.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Saves the settings with launchAtLogin on, starts the program, polls until the autostart entry
// and its log line appear, and then checks the command in the entry.
std::string log_text() {
  const fs::path file = application_log_file();
  return fs::exists(file) ? test::read_file_text(file) : std::string();
}

TEST(StartAtSignIn, AMissingEntryIsMadeAgainAtStartWhileTheSettingIsOn) {
  AppSettings settings;
  settings.launchAtLogin = true;
  ASSERT_TRUE(save_settings_file(settings).ok());
  const fs::path entry = fs::path(getenv("XDG_CONFIG_HOME")) / "autostart/korvane.desktop";
  test::ProgramRun program(KORVANE_DESKTOP_PATH, {});
  // The program writes the entry while it runs, so its existence is polled for; reading the text
  // below needs the file to be there.
  ASSERT_TRUE(test::eventually([&] { return fs::exists(entry); }, 30s)) << program.err();
  EXPECT_TRUE(test::eventually(
      [] { return log_text().find("Start-at-sign-in entry updated (Restore)") != std::string::npos; }, 10s));
  const std::string text = test::read_file_text(entry);
  // The newlines at both ends make this match a whole line, so another path or an extra argument
  // would fail.
  EXPECT_NE(text.find("\nExec=" + std::string(KORVANE_DESKTOP_PATH) + " --autostart\n"), std::string::npos) << text;
  EXPECT_EQ(program.terminate(15s), 0);
}

}  // namespace
}  // namespace korvane
