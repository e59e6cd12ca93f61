/*
 * Checks how the settings file is found, loaded, written and repaired, using a temporary config
 * folder and a fake for file calls with a fixed wall clock. Most tests write some text to
 * settings.json, load it, then compare four things: the returned settings, the files left in the
 * folder, their exact bytes and the exact log text. The fixed clock makes the name of a
 * moved-aside file predictable, so the expected paths and log lines can be built up front. The
 * last test also shows that reading the startup flags waits for the settings lock.
 */
#include "storage/settings/settings_file.h"

#include <time.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <string>
#include <vector>

#include "converter/output/fake_file_calls.h"
#include "json/read.h"
#include "storage/records/app_settings_json.h"
#include "storage_test_support.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::ConfigHome;
using test::FakeFileCalls;
using test::LogCapture;

// The offset is 47229 seconds, so in UTC the time part of the stamp is 130709. Other zones give
// another text, which is why the tests build it with stamp_at instead of spelling it out.
constexpr std::time_t kNow = 1767225600 + 13 * 3600 + 7 * 60 + 9;  // a fixed wall clock

// Formats in local time to match the names the loader makes, so the tests hold in whatever zone
// they run. The text is 15 characters, eight digits, a dash and six digits, which fits the buffer
// with its terminator.
std::string stamp_at(std::time_t seconds) {
  tm local{};
  ::localtime_r(&seconds, &local);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local));
}

std::string pretty(const AppSettings& settings) { return json::to_text(settings, json::Layout::Pretty); }

// Only for text that the strict reader rejects, since it takes the error without checking for
// success. The log lines quote this same error, so the expected lines follow the reader's wording
// without repeating it here.
std::string strict_error(const std::string& text) { return json::from_text<AppSettings>(text).error().text(); }

// Expected when nothing could be recovered. The text must match to the last character, newline
// included, because the tests compare the whole capture.
std::string unreadable_line(const std::string& original, const std::string& moved_to) {
  return "[warning] [korvane_lib::storage::settings] settings.json was unreadable (" + strict_error(original) +
         "); moved to " + moved_to + " and continuing with default settings\n";
}

// Expected when the text was a JSON object. moved_to is either the path of the kept original or
// the phrase used when it could not be moved.
std::string salvaged_line(const std::string& original, const std::string& moved_to) {
  return "[warning] [korvane_lib::storage::settings] settings.json had entries this version can't read (" +
         strict_error(original) + "); the original is kept at " + moved_to +
         " and everything readable was recovered\n";
}

class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() {
    // Every stamp in a test falls in the same second, so two damaged files in one folder compete
    // for one name.
    calls_.wall_fixed = kNow;
    // Made before any capture starts, so its own line pattern never reaches a capture's sink.
    log::logger("korvane_lib::storage::settings");
  }

  // The suffix is empty for the first file of a second and "-1", "-2" and so on for later ones.
  std::string corrupt_name(const std::string& suffix = "") const {
    return "settings.json.corrupt-" + stamp_at(kNow) + suffix;
  }
  std::filesystem::path corrupt_path(const std::string& suffix = "") const {
    return home_.folder() / corrupt_name(suffix);
  }

  // The order of these members matters: installed_ is built from calls_, so it must come after it,
  // and being destroyed first it never outlives the fake it refers to.
  ConfigHome home_;
  FakeFileCalls calls_;
  platform::ScopedFileCalls installed_{calls_};
};

TEST_F(SettingsFileTest, PathIsInTheConfigFolderWhichIsCreated) {
  auto path = settings_path();
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, home_.settings_file());
  EXPECT_TRUE(std::filesystem::is_directory(home_.folder()));
}

// Listing a folder that does not exist throws, so the empty list also shows that loading made the
// folder but put no file in it.
TEST_F(SettingsFileTest, NoFileGivesTheDefaultsAndCreatesNothing) {
  LogCapture log;
  auto loaded = load_settings();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, AppSettings{});
  EXPECT_TRUE(test::file_names_in(home_.folder()).empty());
  EXPECT_EQ(log.text(), "");
}

TEST_F(SettingsFileTest, WrittenSettingsReadBackAndUnknownKeysAloneAreNoDamage) {
  AppSettings settings;
  settings.theme = Theme::Dark;
  settings.windowSize = WindowSize{1280, 800};
  settings.customPresets.push_back({"Mine", "d", ConversionOptions{}, false});
  ASSERT_TRUE(write_settings(settings, *settings_path()).ok());
  const std::string written = test::read_file_text(home_.settings_file());
  EXPECT_EQ(written, pretty(settings));
  // The file ends at the closing brace, with no newline after it.
  EXPECT_EQ(written.back(), '}');
  EXPECT_EQ(*load_settings(), settings);

  LogCapture log;
  // An unknown key must not count as damage: the file keeps its bytes, with somethingNew still in
  // it, no copy is set aside and nothing is logged.
  const std::string with_unknown = R"({"theme":"light","somethingNew":{"a":[1,2]}})";
  home_.write_settings_text(with_unknown);
  AppSettings expected;
  expected.theme = Theme::Light;
  EXPECT_EQ(*load_settings(), expected);
  EXPECT_EQ(test::read_file_text(home_.settings_file()), with_unknown);
  EXPECT_EQ(test::file_names_in(home_.folder()), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(log.text(), "");
}

TEST_F(SettingsFileTest, DamagedFilesAreMovedAsideAndSalvaged) {
  ConversionPreset first{"First", "one", ConversionOptions{}, false};
  ConversionPreset last{"Last", "two", ConversionOptions{}, true};
  last.options.format = OutputFormat::Webp;

  struct Case {
    const char* name;
    std::string original;
    bool salvaged;  // a JSON object: rewritten with what could be read
    AppSettings expected;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", "", false, {}});
  cases.push_back({"blanks only", " \n\t\r ", false, {}});
  // The braces alone would be a valid object; the three bytes before them make the whole text
  // unreadable, so nothing is salvaged.
  cases.push_back({"byte-order mark", "\xEF\xBB\xBF{}", false, {}});
  cases.push_back({"a JSON string", R"("settings")", false, {}});
  cases.push_back({"theme in capitals", R"({"theme":"Dark"})", true, {}});
  {
    AppSettings s;
    s.showNotifications = false;
    // A repeated key is damage to the strict reader, yet the salvage keeps a value for it: the
    // expected false is the later of the two.
    cases.push_back({"duplicate key", R"({"showNotifications":true,"checkForUpdates":false,"showNotifications":false})",
                     true, s});
    cases.back().expected.checkForUpdates = false;
  }
  {
    AppSettings s;
    s.customPresets = {first, last};
    // The middle preset has no options, so it alone is dropped. First and Last stay, in their
    // order, which shows that one bad element does not cost the whole list.
    cases.push_back({"one bad preset among good ones",
                     R"({"customPresets":[)" + json::to_text(first) + R"(,{"name":"Bad","description":"no options"},)" +
                         json::to_text(last) + "]}",
                     true, s});
  }
  {
    AppSettings s;
    s.theme = Theme::Dark;
    s.defaultOutputDir = "/home/u/Out";
    // The expected settings leave defaultOptions at its default, while the entries before and
    // after it are kept.
    cases.push_back({"quality 300",
                     R"({"defaultOutputDir":"/home/u/Out","defaultOptions":{"format":"png","quality":300},"theme":"dark"})",
                     true, s});
  }
  {
    AppSettings s;
    s.windowPosition = WindowPosition{-3, 4};
    // A size takes no negative number, but a position does: windowSize falls back to its default
    // and [-3,4] is still read from the same file.
    cases.push_back({"negative window size", R"({"windowSize":[-1,5],"windowPosition":[-3,4]})", true, s});
    // Even a whole value is refused when it is written with a fraction, as 100.0 is here.
    cases.push_back({"fractional window size", R"({"windowSize":[100.0,5],"windowPosition":[-3,4]})", true, s});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case. In a shared one the second case would find the first one's
    // name taken and get the suffix "-1".
    ConfigHome home;
    home.write_settings_text(c.original);
    const std::string moved_to = (home.folder() / corrupt_name()).native();
    LogCapture log;
    auto loaded = load_settings();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(*loaded, c.expected);
    EXPECT_EQ(log.text(), c.salvaged ? salvaged_line(c.original, moved_to) : unreadable_line(c.original, moved_to));
    EXPECT_EQ(test::read_file_text(moved_to), c.original);
    if (c.salvaged) {
      // The names come back sorted, and settings.json is a prefix of the other name, so it is
      // listed first.
      EXPECT_EQ(test::file_names_in(home.folder()), (std::vector<std::string>{"settings.json", corrupt_name()}));
      EXPECT_EQ(test::read_file_text(home.settings_file()), pretty(c.expected));
    } else {
      EXPECT_EQ(test::file_names_in(home.folder()), std::vector<std::string>{corrupt_name()});
    }
    // The next load reads what was left: the salvage, or no file (the defaults).
    EXPECT_EQ(*load_settings(), c.salvaged ? c.expected : AppSettings{});
  }
}

// The first load moves its file away, so the second text is a new settings.json. Both get the same
// stamp, and the earlier copy must survive under the plain name.
TEST_F(SettingsFileTest, ASecondDamageInTheSameSecondTakesTheNextNumber) {
  LogCapture log;
  home_.write_settings_text("first");
  ASSERT_TRUE(load_settings().ok());
  home_.write_settings_text("second");
  ASSERT_TRUE(load_settings().ok());
  EXPECT_EQ(test::read_file_text(corrupt_path()), "first");
  EXPECT_EQ(test::read_file_text(corrupt_path("-1")), "second");
}

TEST_F(SettingsFileTest, ATakenNameIsNeverReplacedEvenWhenItsStatusFails) {
  // A dangling link has no status, but its name is taken: the move passes over it.
  std::filesystem::create_directories(home_.folder());
  // A check that follows the link would report that nothing exists here, so only a move that
  // refuses to replace an existing name protects it.
  std::filesystem::create_symlink(home_.folder() / "nowhere", corrupt_path());
  home_.write_settings_text(R"({"theme":"Dark"})");
  LogCapture log;
  ASSERT_TRUE(load_settings().ok());
  EXPECT_TRUE(std::filesystem::is_symlink(corrupt_path()));
  EXPECT_EQ(test::read_file_text(corrupt_path("-1")), R"({"theme":"Dark"})");
  EXPECT_EQ(log.text(), salvaged_line(R"({"theme":"Dark"})", corrupt_path("-1").native()));
}

// The original must never be lost. When it cannot be set aside, the caller still gets what was
// readable, but the damaged file stays as it was and no salvage is written over it.
TEST_F(SettingsFileTest, WhenNoNameIsFreeOrTheMoveFailsNothingIsWritten) {
  const std::string damaged = R"({"theme":"Dark","runInBackground":true})";
  AppSettings salvaged;
  salvaged.runInBackground = true;
  {
    SCOPED_TRACE("all 100 names taken");
    home_.write_settings_text(damaged);
    test::write_file_text(corrupt_path(), "x");
    // The plain name and the suffixes -1 to -99 make 100 names. With settings.json itself the
    // folder holds 101 files, and the count below shows that no further name was tried.
    for (int n = 1; n <= 99; ++n) test::write_file_text(corrupt_path("-" + std::to_string(n)), "x");
    LogCapture log;
    EXPECT_EQ(*load_settings(), salvaged);
    EXPECT_EQ(test::read_file_text(home_.settings_file()), damaged);
    EXPECT_EQ(test::file_names_in(home_.folder()).size(), 101u);
    EXPECT_EQ(log.text(), salvaged_line(damaged, "(could not be moved aside)"));
  }
  {
    SCOPED_TRACE("the move fails");
    ConfigHome home;
    home.write_settings_text(damaged);
    // Makes the move itself fail although the name is free. This logs one more line, with the
    // system's reason, before the usual salvage line.
    calls_.no_replace_fails = {EACCES};
    LogCapture log;
    EXPECT_EQ(*load_settings(), salvaged);
    calls_.no_replace_fails = {};
    EXPECT_EQ(test::read_file_text(home.settings_file()), damaged);
    EXPECT_EQ(test::file_names_in(home.folder()), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(log.text(), "[warning] [korvane_lib::storage::settings] Couldn't move " + home.settings_file().native() +
                              " aside: Permission denied (os error 13)\n" +
                              salvaged_line(damaged, "(could not be moved aside)"));
  }
}

// The original has already been moved when the write fails. It is moved back, as otherwise the
// next load would find no file and start from the defaults, losing the macro named "Keep me".
TEST_F(SettingsFileTest, ASalvageThatCannotBeWrittenPutsTheDamagedFileBack) {
  const std::string damaged = R"({"theme":"Dark","customMacros":[{"name":"Keep me","description":"","options":{}}]})";
  home_.write_settings_text(damaged);
  calls_.open_fails = {ENOSPC};
  LogCapture log;
  auto loaded = load_settings();
  ASSERT_TRUE(loaded.ok());
  ASSERT_EQ(loaded->customMacros.size(), 1u);
  // The order shows the sequence: the salvage is reported with the path of the copy first, then
  // the failed write.
  EXPECT_EQ(log.text(), salvaged_line(damaged, corrupt_path().native()) +
                            "[warning] [korvane_lib::storage::settings] Couldn't write recovered settings: Failed to "
                            "write settings file\n");
  EXPECT_EQ(test::file_names_in(home_.folder()), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(test::read_file_text(home_.settings_file()), damaged);

  // The next load salvages again instead of starting from the defaults.
  calls_.open_fails = {};
  auto again = load_settings();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *loaded);
  EXPECT_EQ(test::read_file_text(home_.settings_file()), pretty(*loaded));
  // The copy has the plain name again, without "-1", because putting the file back had freed it.
  EXPECT_EQ(test::read_file_text(corrupt_path()), damaged);
}

TEST_F(SettingsFileTest, AnUnreadableFileFailsAfterFourAttempts) {
  // A directory in the file's place can be found but not read, which gives a lasting read error
  // instead of a missing file.
  std::filesystem::create_directories(home_.settings_file());
  auto loaded = load_settings();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(settings_error_text(loaded.error()), "Failed to read settings file");
  EXPECT_EQ(error_chain_text(loaded.error()), "Failed to read settings file: Is a directory (os error 21)");
  // Each pause is 25 ms longer than the one before, 250 ms in all.
  EXPECT_EQ(calls_.pauses, (std::vector<std::chrono::milliseconds>{25ms, 50ms, 75ms, 100ms}));
  // A failed read does not reach the caller here: run_in_background is simply false.
  EXPECT_EQ(load_startup_flags().run_in_background, false);
}

TEST_F(SettingsFileTest, ConfigFolderErrorsPassThrough) {
  // A plain file where the parent folder belongs makes it impossible to create the application's
  // folder below it.
  test::write_file_text(home_.root() / "config", "a file where the folder should be");
  auto loaded = load_settings();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(settings_error_text(loaded.error()), "Failed to create config directory");
}

TEST_F(SettingsFileTest, StartupFlagsComeFromTheFileUnderTheLock) {
  home_.write_settings_text(R"({"runInBackground":true,"launchAtLogin":true})");
  // Declared outside the block so that the lock is released before the result is awaited. A future
  // from std::async waits for its thread when destroyed, so inside the block it would wait for a
  // thread that is itself waiting for the lock.
  std::future<StartupFlags> flags;
  {
    std::lock_guard held(settings_lock());
    flags = std::async(std::launch::async, [] { return load_startup_flags(); });
    // The timeout shows that the reader is still waiting. A thread that is slow to start gives the
    // same answer, so a busy machine does not make this check fail.
    EXPECT_EQ(flags.wait_for(50ms), std::future_status::timeout);
  }
  const StartupFlags read = flags.get();
  EXPECT_TRUE(read.run_in_background);
  EXPECT_TRUE(read.launch_at_login);

  home_.write_settings_text(R"({"runInBackground":true,"launchAtLogin":false})");
  EXPECT_TRUE(load_startup_flags().run_in_background);
  EXPECT_FALSE(load_startup_flags().launch_at_login);
}

}  // namespace
}  // namespace korvane
