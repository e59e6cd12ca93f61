/*
 * Checks check_watch_config through the exact text of its refusals, including which one wins when
 * several things are wrong. An accepted configuration can also have effects: a fresh start creates
 * the output folder, and a daily time is rewritten in the configuration passed in. Restoring is
 * more lenient, skipping both the existence check on the watched folder and the creation of the
 * output folder. The tests use real temporary folders because the answers depend on what is on
 * disk.
 */
#include "watch/commands/watch_config_checks.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace korvane {
namespace {

using test::TempDir;

// One row of the table: the inputs of a check and the refusal expected from it. The name is only
// printed when the row fails.
struct CheckCase {
  const char* name;
  std::string watch_dir;
  std::string output_dir;
  bool recursive;
  WatchSchedule schedule;
  bool restoring;
  std::string refusal;  // empty: accepted
};

TEST(WatchConfigChecks, RefusalsInOrder) {
  TempDir temp;
  std::filesystem::create_directories(temp / "in/sub");
  test::write_file_text(temp / "file", "x");
  const std::string in = (temp / "in").string();
  const std::string out = (temp / "out").string();
  // Its parent is a regular file, so the folder can't be created and the system reports ENOTDIR,
  // error 20.
  const std::string blocked = (temp / "file/out").string();
  // Starts with the closing quote of the rejected input. The bad-time row puts an opening quote
  // and the untrimmed text before it, giving " 7:5 " in quotes. That time is refused for its
  // single minute digit, while 7:05 is accepted.
  const std::string time_refusal = "\" is not a time of day. Write it as HH:MM, for example 02:30 or 18:00.";
  // Some rows hold two faults to fix the order: 1441 minutes is reported before the blank folders,
  // and a blank watched folder before a blank output. The interval limits are inclusive, so 1 and
  // 1440 pass while 0 and 1441 fail. A trailing slash does not make the same folder look
  // different.
  const std::vector<CheckCase> cases = {
      {"interval 0", in, out, false, WatchSchedule::interval(0), false,
       "The interval must be between 1 and 1440 minutes."},
      {"interval 1441 before blank folders", "", "", false, WatchSchedule::interval(1441), false,
       "The interval must be between 1 and 1440 minutes."},
      {"interval 1", in, out, false, WatchSchedule::interval(1), false, ""},
      {"interval 1440", in, out, false, WatchSchedule::interval(1440), false, ""},
      {"bad time", in, out, false, WatchSchedule::daily(" 7:5 "), false, "\" 7:5 " + time_refusal},
      {"blank watch dir first", " \t", "", false, WatchSchedule::live(), false, "Choose a folder to watch."},
      {"blank output dir", in, "  ", false, WatchSchedule::live(), false, "Choose an output folder."},
      {"missing folder", in + "/nope", out, false, WatchSchedule::live(), false,
       "The folder to watch doesn't exist or isn't a folder: " + in + "/nope"},
      {"a file is no folder", (temp / "file").string(), out, false, WatchSchedule::live(), false,
       "The folder to watch doesn't exist or isn't a folder: " + (temp / "file").string()},
      {"restoring a missing folder", in + "/nope", out, false, WatchSchedule::live(), true, ""},
      {"relative output", in, "out", false, WatchSchedule::live(), false, "The output folder must be a full path: out"},
      {"same folder", in, in + "/", false, WatchSchedule::live(), false,
       "The output folder can't be the watched folder or inside it."},
      {"inside, not recursive", in, in + "/converted", false, WatchSchedule::live(), false, ""},
      {"inside, recursive", in, in + "/converted", true, WatchSchedule::live(), false,
       "The output folder can't be the watched folder or inside it."},
      {"containing, recursive", in + "/sub", in, true, WatchSchedule::live(), false,
       "When sub-folders are watched too, the output folder can't contain the watched folder. Choose a folder "
       "outside it."},
      {"containing, not recursive", in + "/sub", in + "x", false, WatchSchedule::live(), false, ""},
      {"output cannot be made", in, blocked, false, WatchSchedule::live(), false,
       "Couldn't create the output folder: Not a directory (os error 20)"},
      {"restoring makes no output", in, blocked, false, WatchSchedule::live(), true, ""},
  };
  // The rows share one temporary folder, so folders created by accepted rows are still there for
  // later ones.
  for (const CheckCase& c : cases) {
    WatchConfig config;
    config.watchDir = c.watch_dir;
    config.outputDir = c.output_dir;
    config.recursive = c.recursive;
    config.schedule = c.schedule;
    const std::optional<std::string> refusal = check_watch_config(config, c.restoring);
    // An accepted configuration returns no value, which is turned into the empty text that such
    // rows expect.
    EXPECT_EQ(refusal.value_or(""), c.refusal) << c.name;
  }
  // Nothing in the test creates this folder, so it must come from the accepted rows that were not
  // restoring.
  EXPECT_TRUE(std::filesystem::is_directory(temp / "out"));
}

TEST(WatchConfigChecks, RelativeWatchedFolderExistenceComesFirst) {
  TempDir temp;
  std::filesystem::create_directories(temp / "rel");
  const auto old = std::filesystem::current_path();
  // Relative names are looked up from the current folder, which belongs to the whole process. It
  // is set back at the end, before the temporary folder is removed; the EXPECT checks between
  // don't leave the test early.
  std::filesystem::current_path(temp.path());
  WatchConfig exists;
  exists.watchDir = "rel";
  exists.outputDir = (temp / "out").string();
  WatchConfig missing = exists;
  missing.watchDir = "gone";
  EXPECT_EQ(check_watch_config(exists, false), "The folder to watch must be a full path: rel");
  EXPECT_EQ(check_watch_config(missing, false), "The folder to watch doesn't exist or isn't a folder: gone");
  // Restoring skips the existence check, so the same missing name now gets the refusal for not
  // being a full path.
  EXPECT_EQ(check_watch_config(missing, true), "The folder to watch must be a full path: gone");
  std::filesystem::current_path(old);
}

TEST(WatchConfigChecks, DailyTimesAreStoredWithTwoDigits) {
  TempDir temp;
  std::filesystem::create_directories(temp / "in");
  WatchConfig config;
  config.watchDir = (temp / "in").string();
  config.outputDir = (temp / "out").string();
  // The text ends in a no-break space, which is more than one byte in UTF-8, so trimming has to
  // handle more than ASCII blanks.
  config.schedule = WatchSchedule::daily(" 7:05\u00a0");
  EXPECT_EQ(check_watch_config(config, false), std::nullopt);
  EXPECT_EQ(config.schedule.time, "07:05");
}

}  // namespace
}  // namespace korvane
