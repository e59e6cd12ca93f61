/*
 * Checks that a file is replaced as a whole or not at all, by writing into a fresh temporary
 * folder and then looking at the target and at the names left beside it. Where a failure, a pause
 * or a temporary name matters, a FakeFileCalls object is installed for the length of a scope; it
 * injects errors and records the calls, while the files themselves are still real. It has to be
 * set up before the write and is asked for its records afterwards. Success is 0, and a failure is
 * the errno value.
 */
#include "storage/atomic_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "converter/output/fake_file_calls.h"
#include "storage_test_support.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::FakeFileCalls;
using test::TempDir;

// lstat does not follow a symbolic link, so the mode is that of the entry itself. The mask drops
// the file type and keeps the permission bits.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// The mask can only be read by setting another one, so it is put back at once. It belongs to the
// whole process: a file made by another thread in between would get 022.
mode_t current_umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

TEST(WriteFileAtomically, CreatesReplacesAndEmptiesWithTheNewFilesMode) {
  TempDir temp;
  const auto target = temp / "settings.json";
  EXPECT_EQ(write_file_atomically(target, "first"), 0);
  EXPECT_EQ(test::read_file_text(target), "first");
  EXPECT_EQ(mode_of(target), 0666 & ~current_umask());

  // The old file's bits are not carried over.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  EXPECT_EQ(write_file_atomically(target, "second, longer"), 0);
  EXPECT_EQ(test::read_file_text(target), "second, longer");
  // The replacement is a new file, so its mode comes from 0666 and the umask, 0644 with a mask of
  // 022, and not from the 0600 set above.
  EXPECT_EQ(mode_of(target), 0666 & ~current_umask());

  EXPECT_EQ(write_file_atomically(target, ""), 0);
  EXPECT_EQ(test::read_file_text(target), "");
  EXPECT_EQ(test::file_names_in(temp.path()), std::vector<std::string>{"settings.json"});
}

TEST(WriteFileAtomically, TemporaryNamesCountUpAcrossTargetsAndAStaleOneIsReused) {
  TempDir temp;
  FakeFileCalls calls;
  platform::ScopedFileCalls installed(calls);
  EXPECT_EQ(write_file_atomically(temp / "a.json", "a"), 0);
  EXPECT_EQ(write_file_atomically(temp / "b.json", "b"), 0);
  ASSERT_EQ(calls.truncating_opens.size(), 2u);
  const std::string prefix = (temp / "a.json").native() + ".tmp-" + std::to_string(::getpid()) + "-";
  ASSERT_EQ(calls.truncating_opens[0].rfind(prefix, 0), 0u) << calls.truncating_opens[0];
  // The counter runs on through the whole process and earlier tests may have used it, so the first
  // number is read from the recorded name and only the steps after it are fixed.
  const std::uint64_t first = std::stoull(calls.truncating_opens[0].substr(prefix.size()));
  EXPECT_EQ(calls.truncating_opens[1],
            (temp / "b.json").native() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(first + 1));

  // A file left under the next temporary name (an earlier process with the same id) is
  // emptied and used.
  const std::string stale =
      (temp / "c.json").native() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(first + 2);
  // The old content is longer than the new, so if the file were not emptied on opening, its tail
  // would show up in the target.
  test::write_file_text(stale, "a much longer stale content than the new one");
  EXPECT_EQ(write_file_atomically(temp / "c.json", "new"), 0);
  EXPECT_EQ(test::read_file_text(temp / "c.json"), "new");
  EXPECT_EQ(test::file_names_in(temp.path()), (std::vector<std::string>{"a.json", "b.json", "c.json"}));
  EXPECT_TRUE(calls.badly_closed().empty());
}

TEST(WriteFileAtomically, EveryFailureKeepsTheOldTargetAndLeavesNoTemporary) {
  struct Case {
    const char* name;
    void (*arrange)(FakeFileCalls&);
    int expected;
    std::vector<std::chrono::milliseconds> pauses;
  };
  // A write that takes no bytes sets no error of its own, so it is reported as EIO rather than
  // tried forever. A failing rename is the only step that is repeated: the pauses grow by 20 ms up
  // to 100 ms, 300 ms in all, and then the last error is returned.
  const Case cases[] = {
      {"open", [](FakeFileCalls& c) { c.open_fails = {EACCES}; }, EACCES, {}},
      {"first write", [](FakeFileCalls& c) { c.write_fails = {EIO}; }, EIO, {}},
      {"write after short writes", [](FakeFileCalls& c) { c.write_fails = {ENOSPC, 1, 2}; }, ENOSPC, {}},
      {"write of zero bytes", [](FakeFileCalls& c) { c.write_zero = {1, 1, 1}; }, EIO, {}},
      {"flush", [](FakeFileCalls& c) { c.flush_fails = {EIO}; }, EIO, {}},
      {"every rename", [](FakeFileCalls& c) { c.rename_fails = {EBUSY}; }, EBUSY, {20ms, 40ms, 60ms, 80ms, 100ms}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const auto target = temp / "watch.json";
    test::write_file_text(target, "old content");
    FakeFileCalls calls;
    c.arrange(calls);
    {
      platform::ScopedFileCalls installed(calls);
      EXPECT_EQ(write_file_atomically(target, "new content, written three bytes at a time"), c.expected);
    }
    EXPECT_EQ(calls.pauses, c.pauses);
    // EACCES is expected only by the case whose open fails, so no descriptor exists there; the
    // other cases open exactly one, which badly_closed then checks.
    EXPECT_EQ(calls.opened_count(), c.expected == EACCES ? 0 : 1);
    EXPECT_TRUE(calls.badly_closed().empty());
    EXPECT_EQ(test::read_file_text(target), "old content");
    // A single name in the folder shows that the temporary file was removed after the failure.
    EXPECT_EQ(test::file_names_in(temp.path()), std::vector<std::string>{"watch.json"});
  }
}

TEST(WriteFileAtomically, ShortWritesAndALateRenameStillSucceed) {
  TempDir temp;
  const auto target = temp / "watch-ledger.jsonl";
  FakeFileCalls calls;  // writes at most 3 bytes at a time
  // The first two renames fail and the third succeeds, which gives the two pauses and three
  // attempts checked below. The content is not written again for a retry: one open serves all
  // three.
  calls.rename_fails = {EBUSY, 2};
  {
    platform::ScopedFileCalls installed(calls);
    EXPECT_EQ(write_file_atomically(target, "a line of the ledger\n"), 0);
  }
  EXPECT_EQ(calls.pauses, (std::vector<std::chrono::milliseconds>{20ms, 40ms}));
  EXPECT_EQ(calls.rename_attempts, 3);
  EXPECT_EQ(test::read_file_text(target), "a line of the ledger\n");
  EXPECT_EQ(calls.opened_count(), 1);
  EXPECT_TRUE(calls.badly_closed().empty());
}

TEST(WriteFileAtomically, AFolderAsTargetTakesTheFivePausesAndStaysAFolder) {
  TempDir temp;
  std::filesystem::create_directory(temp / "settings.json");
  FakeFileCalls calls;
  {
    platform::ScopedFileCalls installed(calls);
    // Renaming a file onto a folder fails each time, and this error is retried like a busy target,
    // so the caller gets EISDIR only after all five pauses.
    EXPECT_EQ(write_file_atomically(temp / "settings.json", "{}"), EISDIR);
  }
  EXPECT_EQ(calls.pauses, (std::vector<std::chrono::milliseconds>{20ms, 40ms, 60ms, 80ms, 100ms}));
  EXPECT_TRUE(std::filesystem::is_directory(temp / "settings.json"));
  EXPECT_EQ(test::file_names_in(temp.path()), std::vector<std::string>{"settings.json"});
}

TEST(WriteFileAtomically, ASymbolicLinkIsReplacedAndItsFileLeftAlone) {
  TempDir temp;
  test::write_file_text(temp / "elsewhere.json", "theirs");
  std::filesystem::create_symlink(temp / "elsewhere.json", temp / "settings.json");
  EXPECT_EQ(write_file_atomically(temp / "settings.json", "ours"), 0);
  // The rename replaces the name in the folder, which here is the link itself; writing through the
  // link would have changed elsewhere.json instead.
  EXPECT_FALSE(std::filesystem::is_symlink(temp / "settings.json"));
  EXPECT_EQ(test::read_file_text(temp / "settings.json"), "ours");
  EXPECT_EQ(test::read_file_text(temp / "elsewhere.json"), "theirs");
}

TEST(WriteFileAtomically, AMissingFolderIsTheOpenErrorAndNothingIsMade) {
  TempDir temp;
  // The temporary file belongs in the target's own folder, so with that folder missing the very
  // first open fails, and no folder is created to make it work.
  EXPECT_EQ(write_file_atomically(temp / "missing/settings.json", "{}"), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(temp / "missing"));
}

}  // namespace
}  // namespace korvane
