/*
 * Tests what happens early in a start: picking the files out of the arguments, spotting a sign-in
 * launch, dropping arguments that are not UTF-8, and taking the startup lock. The lock tests use
 * real files and modes in a temporary folder, and an empty path or optional stands for a refusal.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "integration/startup/launch_args.h"
#include "integration/startup/startup_lock.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LaunchFiles, ExistingRegularFilesOnceInOrder) {
  test::TempDir temp;
  test::write_file_text(temp / "a.jpg", "a");
  test::write_file_text(temp / "b.txt", "b");
  fs::create_directories(temp / "folder.png");
  fs::create_symlink(temp / "a.jpg", temp / "link.jpg");
  // The flag, the empty argument, the folder and the missing file fall away, and the three
  // spellings of a.jpg count once. link.jpg stays although it points to a.jpg, because paths are
  // compared and not the files behind them.
  const std::vector<std::string> args{"--autostart", "", "a.jpg", (temp / "b.txt").string(), (temp / "a.jpg").string(),
                                      (temp.path().string() + "//./a.jpg"), "folder.png", "missing.jpg", "link.jpg"};
  EXPECT_EQ(launch_file_list(args, temp.path()),
            (std::vector<fs::path>{temp / "a.jpg", temp / "b.txt", temp / "link.jpg"}));
  // Without a working directory relative names are looked at as they are.
  EXPECT_EQ(launch_file_list({"a.jpg", (temp / "b.txt").string()}, std::nullopt), std::vector<fs::path>{temp / "b.txt"});
}

TEST(LaunchArgs, SignInFlagAndTextChecks) {
  EXPECT_TRUE(is_sign_in_launch({"x.jpg", "--autostart"}));
  // The flag must match exactly: capitals, a trailing space or a single dash rule it out.
  EXPECT_FALSE(is_sign_in_launch({"--Autostart", "--autostart ", "-autostart"}));
  // A lone 0xff is never valid UTF-8, and 0xc3 must be followed by a continuation byte, which 0x28
  // is not. Such arguments are left out whole, not repaired.
  const std::vector<std::string> mixed{"a", "b\xff", "c", "\xc3\x28"};
  EXPECT_FALSE(all_valid_utf8(mixed));
  EXPECT_EQ(valid_utf8_arguments(mixed), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(all_valid_utf8({"é", ""}));
}

TEST(StartupLock, IsPrivateExclusiveAndNeverFollowsALink) {
  test::TempDir temp;
  const fs::path path = temp / "startup.lock";
  auto first = acquire_startup_lock(path);
  ASSERT_TRUE(first.has_value());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(acquire_startup_lock(path, 300ms).has_value());
  // A held lock is waited for until the given time is over, not refused at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  first->close();
  EXPECT_TRUE(acquire_startup_lock(path, 300ms).has_value());

  test::write_file_text(temp / "elsewhere", "keep");
  // The target is an ordinary file that could be opened, so it is the link itself that is refused.
  fs::create_symlink(temp / "elsewhere", temp / "planted.lock");
  EXPECT_FALSE(acquire_startup_lock(temp / "planted.lock").has_value());
  EXPECT_FALSE(acquire_startup_lock(temp / "missing-folder/startup.lock").has_value());
  EXPECT_FALSE(acquire_startup_lock({}).has_value());
}

TEST(StartupLock, LivesInTheRuntimeFolderOrAPrivateOneOfOurOwn) {
  test::TempDir temp;
  {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", (temp / "run").c_str());
    EXPECT_EQ(startup_lock_path(), temp / "run/com.ravelostudio.korvane.startup.lock");
  }
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  test::ScopedEnv tmpdir("TMPDIR", temp.path().c_str());
  const fs::path own = temp / ("korvane-" + std::to_string(getuid()));
  // A folder of that name that others may enter (planted, or left open) is not used.
  fs::create_directories(own);
  fs::permissions(own, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  // The open folder is refused and left as it is; after the mode is narrowed to the owner the same
  // folder is accepted.
  EXPECT_TRUE(startup_lock_path().empty());
  fs::permissions(own, fs::perms::owner_all);
  EXPECT_EQ(startup_lock_path(), own / "com.ravelostudio.korvane.startup.lock");
  fs::remove(own);
  // The link leads to an existing folder, yet it is refused. Once it is removed, the next call
  // creates a real folder in its place.
  fs::create_symlink(temp.path(), own);
  EXPECT_TRUE(startup_lock_path().empty());
  fs::remove(own);
  EXPECT_EQ(startup_lock_path(), own / "com.ravelostudio.korvane.startup.lock");
  struct stat info {};
  // lstat looks at the entry itself, so a link in the folder's place would not pass for it.
  ASSERT_EQ(lstat(own.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace korvane
