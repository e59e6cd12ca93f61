/*
 * Checks how the configuration folder is chosen and created: an absolute XDG_CONFIG_HOME first,
 * then HOME, then the home folder in the user database. The tests steer the choice through
 * ScopedEnv, which puts the old values back, so they must not run beside threads that read the
 * environment.
 */
#include "watch/persist/config_dir.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "converter/errors/app_error.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(ConfigDir, XdgConfigHomeWinsWhenAbsoluteAndIsCreatedWithParents) {
  TempDir temp;
  // HOME points elsewhere, so a result under xdg/deeper can't have come from it.
  ScopedEnv home("HOME", (temp / "home").c_str());
  ScopedEnv xdg("XDG_CONFIG_HOME", (temp / "xdg/deeper").c_str());
  auto folder = config_dir();
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, temp / "xdg/deeper/Korvane");
  EXPECT_TRUE(std::filesystem::is_directory(*folder));
  auto watch_json = watch_config_path();
  ASSERT_TRUE(watch_json.ok());
  EXPECT_EQ(*watch_json, temp / "xdg/deeper/Korvane/watch.json");
}

TEST(ConfigDir, RelativeOrEmptyXdgConfigHomeFallsBackToHome) {
  TempDir temp;
  ScopedEnv home("HOME", temp.path().c_str());
  for (const char* xdg_value : {"relative/config", ""}) {
    // Lives for one pass of the loop, so the old value is back before the next one is set.
    ScopedEnv xdg("XDG_CONFIG_HOME", xdg_value);
    auto folder = config_dir();
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(*folder, temp / ".config/Korvane");
  }
}

TEST(ConfigDir, EmptyHomeUsesTheUserDatabase) {
  ScopedEnv home("HOME", "");
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  // This path lies in the account's real home folder and not in a TempDir, so the test compares it
  // and nothing more.
  EXPECT_EQ(config_root(), std::filesystem::path(entry->pw_dir) / ".config");
}

TEST(ConfigDir, AFileInTheWayIsTheCreateError) {
  TempDir temp;
  // A regular file stands where the parent folder should be, so creating Korvane below it fails
  // with ENOTDIR, which is 20 on Linux. watch_config_path() has to pass on the same error.
  test::write_file_text(temp / "blocker", "x");
  ScopedEnv xdg("XDG_CONFIG_HOME", (temp / "blocker").c_str());
  auto folder = config_dir();
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(error_chain_text(folder.error()), "Failed to create config directory: Not a directory (os error 20)");
  auto watch_json = watch_config_path();
  ASSERT_FALSE(watch_json.ok());
  EXPECT_EQ(error_chain_text(watch_json.error()), "Failed to create config directory: Not a directory (os error 20)");
}

}  // namespace
}  // namespace korvane
