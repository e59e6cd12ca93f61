// Start at sign-in as an XDG autostart entry, checked with Debian's desktop-file-validate and
// launched through GIO as a session would.
#include "integration/autostart/autostart_entry.h"

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/headless/headless_app.h"
#include "integration/autostart/reconcile_autostart.h"
#include "integration/state/integration_state.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The written form is undone in two steps: the key file's string escapes first, then the quoting
// of Exec. So $ becomes \$ inside the quotes and \\$ in the file, and one backslash ends up as
// four. A percent sign is doubled because a single one starts a field code; an empty argument
// needs its quotes or it would vanish.
TEST(AutostartEntry, ExecArgumentsAreQuotedAndEscaped) {
  const struct {
    std::string argument;
    std::string written;
  } cases[] = {
      {"/usr/bin/Korvane", "/usr/bin/Korvane"},
      {"/opt/My Apps/Korvane", "\"/opt/My Apps/Korvane\""},
      {"/a/100%/K", "/a/100%%/K"},
      {"/a/$HOME/K", "\"/a/\\\\$HOME/K\""},
      {"/a/\"q\"/K", "\"/a/\\\\\"q\\\\\"/K\""},
      {"/a/b\\c", "\"/a/b\\\\\\\\c\""},
      {"/a/`x`", "\"/a/\\\\`x\\\\`\""},
      {"/a/it's", "\"/a/it's\""},
      {"/a/line\nbreak", "\"/a/line\\nbreak\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_argument(c.argument), c.written) << c.argument;
}

// The start is off for Hidden=true or X-GNOME-Autostart-enabled=false within [Desktop Entry], also
// with spaces round the equals sign or CRLF line ends. A commented line or another group doesn't
// count, and a text with neither key, even an empty one, means enabled.
TEST(AutostartEntry, WhichEntriesEnableTheStart) {
  const struct {
    const char* text;
    bool enables;
  } cases[] = {
      {"[Desktop Entry]\nExec=x\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = true\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\r\nX-GNOME-Autostart-enabled=false\r\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\n#Hidden=true\n", true},
      {"[Desktop Action x]\nHidden=true\n", true},
      {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(autostart_entry_enables(c.text), c.enables) << c.text;
}

// Points HOME and XDG_CONFIG_HOME into the test's own folder, so the entry is expected there and
// not in the account's real autostart folder. temp_ must stay declared first, since the other two
// members are initialised from its path.
class AutostartTest : public ::testing::Test {
 protected:
  AutostartTest()
      : home_("HOME", temp_.path().c_str()), config_("XDG_CONFIG_HOME", (temp_ / "config").c_str()) {}

  fs::path entry() const { return temp_ / "config/autostart/korvane.desktop"; }

  test::TempDir temp_;
  test::ScopedEnv home_;
  test::ScopedEnv config_;
};

TEST_F(AutostartTest, TheEntryIsValidAndItsExecStartsTheProgramWithAnAwkwardPath) {
  // A stand-in program in a folder whose name needs every rule: it records its arguments.
  const fs::path folder = temp_ / "My \"odd\" $HOME 100% apps";
  fs::create_directories(folder);
  const fs::path program = folder / "Korvane";
  const fs::path record = temp_ / "launched.txt";
  // $0 and each argument go on a line of their own, so a path split at a space would not match the
  // expected record.
  test::write_file_text(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record.string() + "'\n");
  fs::permissions(program, fs::perms::owner_all);

  XdgAutostart manager(program);
  ASSERT_TRUE(manager.enable().ok());
  ASSERT_TRUE(fs::is_regular_file(entry()));
  for (const auto& item : fs::directory_iterator(entry().parent_path())) {
    EXPECT_EQ(item.path().filename(), "korvane.desktop");  // no temporary left
  }
  const auto validated = test::run_process({"desktop-file-validate", entry().string()});
  EXPECT_EQ(validated.status, 0) << validated.out << validated.err;
  // The output must be empty as well, because the validator can print warnings and still exit with
  // 0.
  EXPECT_EQ(validated.out, "");

  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry().c_str());
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Korvane");
  GError* error = nullptr;
  ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << (error ? error->message : "");
  g_object_unref(info);
  // GIO doesn't wait for the launched program to finish, so the record is polled for.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  // The shell creates the file for the redirection before printf fills it, so its existence alone
  // doesn't mean the text is there.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(test::read_file_text(record), program.string() + "\n--autostart\n");
}

TEST_F(AutostartTest, EnabledMeansARegularFileThatDoesNotDisableTheStart) {
  XdgAutostart manager("/usr/bin/Korvane");
  EXPECT_EQ(manager.is_enabled().enabled, false);
  ASSERT_TRUE(manager.enable().ok());
  EXPECT_EQ(manager.is_enabled().enabled, true);
  test::write_file_text(entry(), "[Desktop Entry]\nType=Application\nName=Korvane\nExec=x\nHidden=true\n");
  EXPECT_EQ(manager.is_enabled().enabled, false);
  // Disabling an entry that does not enable the start leaves it alone.
  EXPECT_TRUE(manager.disable().ok());
  EXPECT_TRUE(fs::exists(entry()));
  fs::remove(entry());
  fs::create_directories(entry());
  // A folder in the entry's place is a plain no, not an error.
  EXPECT_EQ(manager.is_enabled().enabled, false);
  fs::remove(entry());
  // A read failure other than a missing file is the answer's error.
  fs::create_symlink(entry(), entry());
  // The link points to itself, so it can't be resolved; enabled then holds no value, which is
  // different from false.
  const AutostartAnswer looped = manager.is_enabled();
  EXPECT_FALSE(looped.enabled.has_value());
  EXPECT_EQ(looped.error, "Couldn't read " + entry().string() + ": Too many levels of symbolic links");
  // A failed question still removes.
  EXPECT_TRUE(manager.disable().ok());
  // is_symlink looks at the link itself; exists would follow the loop and throw.
  EXPECT_FALSE(fs::is_symlink(entry()));
  ASSERT_TRUE(manager.enable().ok());
  EXPECT_TRUE(manager.disable().ok());
  EXPECT_FALSE(fs::exists(entry()));
  // Disabling succeeds with no entry there, so it can be repeated.
  EXPECT_TRUE(manager.disable().ok());
}

TEST_F(AutostartTest, EnableFailsWithTheReasonWhenTheFolderCannotBeMade) {
  fs::create_directories(temp_ / "config");
  test::write_file_text(temp_ / "config/autostart", "a file where the folder belongs");
  XdgAutostart manager("/usr/bin/Korvane");
  const platform::Outcome made = manager.enable();
  EXPECT_EQ(made.error(), "Couldn't create " + (temp_ / "config/autostart").string() + ": Not a directory");
  // The entry's path now runs through a regular file, which counts as a missing entry: the answer
  // is false, not an error as with the looping link.
  EXPECT_EQ(manager.is_enabled().enabled, false);
}

TEST_F(AutostartTest, TheCheckAtStartRestoresAMissingEntryOnly) {
  test::LogCapture log;
  HeadlessApp app;
  app.integration_state().autostart = std::make_unique<XdgAutostart>("/usr/bin/Korvane");
  reconcile_autostart(app, false);
  EXPECT_FALSE(fs::exists(entry()));
  reconcile_autostart(app, true);
  EXPECT_TRUE(fs::exists(entry()));
  reconcile_autostart(app, true);
  reconcile_autostart(app, false);  // never removed here
  EXPECT_TRUE(fs::exists(entry()));
  // Four calls, one record: only the second call wanted the start and found no entry, so the
  // others log nothing.
  EXPECT_EQ(log.records(), std::vector<std::string>{
                               "[info] [korvane_lib::integration::autostart] Start-at-sign-in entry updated (Restore)"});
  fs::remove(entry());
  fs::create_symlink(entry(), entry());
  // With the state of the entry unknown, the check leaves the link as it is and warns instead of
  // restoring.
  reconcile_autostart(app, true);
  EXPECT_TRUE(fs::is_symlink(entry()));
  ASSERT_EQ(log.records().size(), 2u);
  EXPECT_EQ(log.records()[1], "[warning] [korvane_lib::integration::autostart] Start-at-sign-in entry could not be "
                              "checked: Couldn't read " + entry().string() + ": Too many levels of symbolic links");
}

TEST_F(AutostartTest, WithoutTheDesktopsManagerTheCheckOnlyWarns) {
  test::LogCapture log;
  HeadlessApp app;
  // No manager has been put into the app's state, unlike in the test above, so the check logs one
  // warning and creates no file.
  reconcile_autostart(app, true);
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(log.records(), std::vector<std::string>{
                               "[warning] [korvane_lib::integration::autostart] Start-at-sign-in entry could not be "
                               "checked: Start at sign-in isn't available in this version of Korvane"});
}

}  // namespace
}  // namespace korvane
