/*
 * Exercises reading and saving the application settings, where the file has to agree with the
 * desktop's start-at-sign-in entry. Reading replaces the stored launchAtLogin with the manager's
 * answer. Saving loads the stored settings, keeps their presets and macros, brings the entry in
 * line with the switch, writes the file, and then passes on the background flag and asks for a
 * tray refresh. RecordingHost plays both manager and shell and notes the calls in order, so tests
 * can check what was called as well as the reply and the file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "converter/output/fake_file_calls.h"
#include "json/read.h"
#include "storage/records/app_settings_json.h"
#include "storage/settings/settings_file.h"
#include "storage/storage_commands.h"
#include "storage_test_support.h"

namespace korvane {
namespace {

using test::ConfigHome;
using test::FakeFileCalls;
using test::HostCall;
using test::LogCapture;
using test::RecordingHost;

// Parses the file itself, so it shows the stored launchAtLogin and not the manager's answer.
AppSettings stored_settings(const ConfigHome& home) {
  return json::from_text<AppSettings>(test::read_file_text(home.settings_file())).value();
}

void store(const ConfigHome& home, const AppSettings& settings) {
  home.write_settings_text(json::to_text(settings, json::Layout::Pretty));
}

AppSettings reply_settings(const CommandReply& reply) {
  EXPECT_TRUE(reply.ok()) << reply.text();
  return json::from_text<AppSettings>(reply.text()).value();
}

ConversionPreset preset_named(const std::string& name) { return {name, "saved", ConversionOptions{}, false}; }

TEST(GetSettings, LaunchAtLoginIsWhatTheManagerSaysAndTheFileIsLeftAlone) {
  ConfigHome home;
  AppSettings stored;
  // The stored value is the opposite of the manager's answer, so the reply shows which of the two
  // was used.
  stored.launchAtLogin = true;
  stored.theme = Theme::Dark;
  store(home, stored);
  const std::string before = test::read_file_text(home.settings_file());

  RecordingHost shell;
  shell.autostart.entry = false;  // removed outside the application
  const CommandReply reply = get_settings(shell.host);
  AppSettings expected = stored;
  expected.launchAtLogin = false;
  EXPECT_EQ(reply.text(), json::to_text(expected));
  EXPECT_EQ(test::read_file_text(home.settings_file()), before);
  // Reading asks one question and tells the shell nothing.
  EXPECT_EQ(shell.calls, (std::vector<HostCall>{{"is_enabled", true}}));
}

TEST(GetSettings, AManagerThatCannotTellKeepsTheStoredValue) {
  ConfigHome home;
  log::logger("korvane_lib::integration::autostart");
  AppSettings stored;
  stored.launchAtLogin = true;
  store(home, stored);
  {
    RecordingHost shell;
    shell.autostart.question_fails = true;
    LogCapture log;
    // Failing to ask the manager is no error for the page: the reply succeeds with the stored
    // value, and the only trace is one warning in the log.
    EXPECT_EQ(reply_settings(get_settings(shell.host)), stored);
    EXPECT_EQ(log.text(),
              "[warning] [korvane_lib::integration::autostart] Start-at-sign-in state could not be read: the manager "
              "failed.\n");
  }
  // The stand-in until the desktop's manager exists behaves the same way.
  LogCapture log;
  EXPECT_EQ(reply_settings(get_settings(SettingsHost{})), stored);
}

TEST(GetSettings, DamagedAndUnreadableFiles) {
  ConfigHome home;
  RecordingHost shell;
  LogCapture log;
  // The theme value here is not accepted and falls back to its default, while showNotifications is
  // still taken. One bad field does not discard the others.
  home.write_settings_text(R"({"theme":"Dark","showNotifications":false})");
  AppSettings salvaged;
  salvaged.showNotifications = false;
  EXPECT_EQ(reply_settings(get_settings(shell.host)), salvaged);

  std::filesystem::remove(home.settings_file());
  // Unlike damaged text, a file that can't be read at all gives an error and no defaults.
  std::filesystem::create_directory(home.settings_file());
  FakeFileCalls calls;
  platform::ScopedFileCalls installed(calls);
  EXPECT_EQ(get_settings(shell.host), CommandReply::error("Failed to read settings file"));
}

TEST(SaveSettings, StoredPresetsAndMacrosAreKeptWhateverThePageSends) {
  ConfigHome home;
  AppSettings stored;
  stored.customPresets = {preset_named("One"), preset_named("Two"), preset_named("Three")};
  Macro macro;
  macro.name = "Mine";
  stored.customMacros = {macro};
  store(home, stored);

  AppSettings sent;
  sent.theme = Theme::Light;
  sent.recentDirectories = {"/home/u/Pictures"};
  sent.customPresets = {};
  // One macro is stored and two are sent, and three presets are stored and none sent. Taking over
  // either list from the page would show up in the comparison.
  sent.customMacros = {macro, macro};
  RecordingHost shell;
  EXPECT_EQ(save_settings(sent, shell.host), CommandReply::null());

  // Everything except the two lists comes from what was sent.
  AppSettings expected = sent;
  expected.customPresets = stored.customPresets;
  expected.customMacros = stored.customMacros;
  EXPECT_EQ(stored_settings(home), expected);
}

TEST(SaveSettings, WithoutAFileTheFileIsCreatedAndTheShellToldAfterTheLock) {
  ConfigHome home;
  AppSettings sent;
  sent.runInBackground = true;
  RecordingHost shell;
  EXPECT_EQ(save_settings(sent, shell.host), CommandReply::null());
  EXPECT_EQ(stored_settings(home), sent);
  // The order is part of the check: the manager is asked first, then the flag is passed on, and
  // the tray refresh comes last.
  EXPECT_EQ(shell.calls, (std::vector<HostCall>{{"is_enabled", true}, {"background true", false}, {"tray", false}}));

  // Without a background state the flag step is skipped; the refresh is still asked for.
  SettingsHost without_background = shell.host;
  // An empty function in the host means that the step doesn't exist there, so it must be tested
  // before it is called.
  without_background.set_run_in_background = nullptr;
  shell.calls.clear();
  EXPECT_EQ(save_settings(AppSettings{}, without_background), CommandReply::null());
  EXPECT_EQ(shell.calls, (std::vector<HostCall>{{"is_enabled", true}, {"tray", false}}));
}

TEST(SaveSettings, TheStartAtSignInEntryIsBroughtInLineWithTheSwitch) {
  const std::string set_failed =
      "Korvane couldn't be set to start when you sign in: the manager failed. Your other settings were saved.";
  const std::string removal_failed =
      "Korvane couldn't be removed from the apps that start when you sign in: the manager failed. Your other "
      "settings were saved.";
  struct Case {
    const char* name;
    // What the page sends as launchAtLogin.
    bool wanted;
    // The manager's starting state: whether the entry exists, and which of its three operations
    // fail.
    bool entry, question_fails, enable_fails, disable_fails;
    std::vector<std::string> manager_calls;
    CommandReply reply;
    // The launchAtLogin expected in the file afterwards, which can differ from the one sent.
    bool written;
  };
  // The manager is changed only if its answer differs from the switch or is missing. After a
  // removal or a failed enable it is asked again, and the file gets what it says. With "off, entry
  // there, removal fails" the entry remains, so true is stored although false was sent. With "on,
  // everything fails" no answer comes, and the file says false, not the true that was sent.
  const Case cases[] = {
      {"on, entry there", true, true, false, false, false, {"is_enabled"}, CommandReply::null(), true},
      {"on, no entry", true, false, false, false, false, {"is_enabled", "enable"}, CommandReply::null(), true},
      {"off, no entry", false, false, false, false, false, {"is_enabled"}, CommandReply::null(), false},
      {"off, entry there", false, true, false, false, false, {"is_enabled", "disable", "is_enabled"},
       CommandReply::null(), false},
      {"on, question fails", true, false, true, false, false, {"is_enabled", "enable"}, CommandReply::null(), true},
      {"on, enable fails", true, false, false, true, false, {"is_enabled", "enable", "is_enabled"},
       CommandReply::error(set_failed), false},
      {"on, everything fails", true, false, true, true, false, {"is_enabled", "enable", "is_enabled"},
       CommandReply::error(set_failed), false},
      {"off, entry there, removal fails", false, true, false, false, true,
       {"is_enabled", "disable", "is_enabled", "is_enabled"}, CommandReply::error(removal_failed), true},
      {"off, everything fails", false, false, true, false, true, {"is_enabled", "disable", "is_enabled", "is_enabled"},
       CommandReply::error(removal_failed), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for each case means that no earlier settings file takes part.
    ConfigHome home;
    RecordingHost shell;
    shell.autostart.entry = c.entry;
    shell.autostart.question_fails = c.question_fails;
    shell.autostart.enable_fails = c.enable_fails;
    shell.autostart.disable_fails = c.disable_fails;
    AppSettings sent;
    sent.launchAtLogin = c.wanted;
    sent.theme = Theme::Dark;
    EXPECT_EQ(save_settings(sent, shell.host), c.reply);

    std::vector<HostCall> expected;
    for (const std::string& call : c.manager_calls) expected.push_back({call, true});
    // Both shell calls are expected in every case, including those that reply with an error.
    expected.push_back({"background false", false});
    expected.push_back({"tray", false});
    EXPECT_EQ(shell.calls, expected);
    const AppSettings written = stored_settings(home);
    EXPECT_EQ(written.launchAtLogin, c.written);
    // A manager failure must not cost the other settings, as the error sentence promises.
    EXPECT_EQ(written.theme, Theme::Dark);
  }
}

TEST(SaveSettings, EveryFinalPeriodOfTheManagersTextIsDropped) {
  ConfigHome home;
  RecordingHost shell;
  shell.autostart.enable_fails = true;
  // All three periods go, because the sentence around the text supplies its own.
  shell.autostart.error_text = "Permission denied...";
  AppSettings sent;
  sent.launchAtLogin = true;
  EXPECT_EQ(save_settings(sent, shell.host),
            CommandReply::error("Korvane couldn't be set to start when you sign in: Permission denied. Your other "
                                "settings were saved."));
}

TEST(SaveSettings, AFailedWriteKeepsTheFileDropsTheManagersMessageAndUsesTheOldFlag) {
  ConfigHome home;
  AppSettings stored;
  // Differs from the sent value, which is left at false, so the flag passed on later shows which
  // settings it came from.
  stored.runInBackground = true;
  store(home, stored);
  const std::string before = test::read_file_text(home.settings_file());

  RecordingHost shell;
  shell.autostart.enable_fails = true;
  AppSettings sent;
  sent.launchAtLogin = true;
  FakeFileCalls calls;
  calls.open_fails = {ENOSPC};
  platform::ScopedFileCalls installed(calls);
  // Both the manager and the write fail here; the reply reports the write alone.
  EXPECT_EQ(save_settings(sent, shell.host), CommandReply::error("Failed to write settings file"));
  EXPECT_EQ(test::read_file_text(home.settings_file()), before);
  // Guards the index arithmetic below. The two shell calls are counted from the end, so the test
  // doesn't depend on how many manager calls come before them.
  ASSERT_GE(shell.calls.size(), 2u);
  // The new settings never reached the file, so the flag follows the stored ones.
  EXPECT_EQ(shell.calls[shell.calls.size() - 2], (HostCall{"background true", false}));
  EXPECT_EQ(shell.calls.back(), (HostCall{"tray", false}));
}

TEST(SaveSettings, LoadAndFolderFailures) {
  {
    SCOPED_TRACE("settings cannot be read");
    ConfigHome home;
    std::filesystem::create_directories(home.settings_file());
    FakeFileCalls calls;
    platform::ScopedFileCalls installed(calls);
    RecordingHost shell;
    AppSettings sent;
    sent.runInBackground = true;
    EXPECT_EQ(save_settings(sent, shell.host), CommandReply::error("Failed to read settings file"));
    // The load fails before the manager is involved. The flag goes out as false although true was
    // sent, since there are no stored settings to take it from.
    EXPECT_EQ(shell.calls, (std::vector<HostCall>{{"background false", false}, {"tray", false}}));
    EXPECT_TRUE(std::filesystem::is_directory(home.settings_file()));
  }
  {
    SCOPED_TRACE("no settings folder");
    ConfigHome home;
    // A plain file where the folder belongs makes creating the folder fail.
    test::write_file_text(home.root() / "config", "a file in the folder's place");
    RecordingHost shell;
    EXPECT_EQ(save_settings(AppSettings{}, shell.host), CommandReply::error("Failed to create config directory"));
    // This failure ends the command earlier than a failed load does: not even the flag and the
    // tray refresh are sent.
    EXPECT_TRUE(shell.calls.empty());
  }
}

}  // namespace
}  // namespace korvane
