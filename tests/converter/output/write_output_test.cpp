/*
 * Drives the output writer against a real temporary folder while a fake set of file calls,
 * installed for the length of a test, makes chosen calls fail and counts what happened. The write
 * tests first reserve a name, then pass that reservation to the writer, which fills a temporary
 * file and renames it to the reserved name. The result, the bytes on disk and the fake's counters
 * are then compared. Names and swept folders are kept in shared registries, so tests clear or
 * inspect them where it matters. Later tests cover the export steps, the sweep of stale files, and
 * a helper process run as an unprivileged user.
 */
#include "converter/output/write_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "converter/output/file_kinds.h"
#include "converter/output/import_export.h"
#include "converter/output/stale_temp_sweep.h"
#include "fake_file_calls.h"
#include "output_test_util.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::FakeFileCalls;

const std::vector<std::uint8_t> kBytes = {'n', 'e', 'w', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};

// Starts from an empty claimed set on each call, so names from earlier calls are not passed along.
// The check is an EXPECT because ASSERT cannot be used in a function that returns a value.
ReservedOutput reserve(const fs::path& path, OnConflict policy = OnConflict::Overwrite, const PathKeySet& sources = {}) {
  PathKeySet claimed;
  ReservationOutcome outcome = reserve_output_name(path, 0, policy, sources, claimed);
  EXPECT_TRUE(outcome.reserved());
  return std::move(outcome.reservation());
}

// Gives each test its own folder and its own fake calls, and ends it with two checks that hold for
// successful and failed writes alike.
class WriteOutput : public ::testing::Test {
 protected:
  // The registry is a singleton that outlives a test; an entry left by an earlier one could decide
  // whether a write here sweeps its folder.
  void SetUp() override { SweepRegistry::instance().clear(); }
  // Runs before the members are destroyed, so the folder and the fake's records of its descriptors
  // can still be read.
  void TearDown() override {
    EXPECT_TRUE(calls.badly_closed().empty()) << "a descriptor was not closed exactly once";
    EXPECT_TRUE(test::temp_files_in(dir.path()).empty()) << "a temporary file was left behind";
  }

  // Writes the fixed kBytes, which is what tests compare files with. The reservation is taken by
  // non-const reference because the writer may move it to another name, as it does under Rename.
  Result<WriteOutcome> write(ReservedOutput& reserved, OnConflict policy, const PathKeySet& sources = {},
                             std::optional<FileTime> time = std::nullopt) {
    return write_output(kBytes, reserved, policy, sources, time);
  }

  test::TempDir dir;
  FakeFileCalls calls;
  // Must stay below `calls`: it is built from that object, and since members are destroyed in
  // reverse order, the fake is uninstalled while it still exists.
  platform::ScopedFileCalls installed{calls};
};

TEST_F(WriteOutput, WritesANewFileThroughATemporaryName) {
  // Neither "deep" nor "er" exists yet, so the writer has to create both before it can open its
  // temporary file.
  ReservedOutput reserved = reserve(dir / "deep" / "er" / "out.webp");
  auto result = write(reserved, OnConflict::Rename);
  ASSERT_TRUE(result.ok()) << error_user_text(result.error());
  EXPECT_FALSE(result->skipped);
  // No time was passed, and the writer reports that as applied; the flag is for a date that was
  // asked for and could not be set.
  EXPECT_TRUE(result->date_applied);
  EXPECT_EQ(result->path, dir / "deep" / "er" / "out.webp");
  EXPECT_EQ(test::read_file_bytes(result->path), kBytes);  // short writes were continued
  EXPECT_EQ(calls.opened_count(), 1);
  EXPECT_TRUE(test::temp_files_in(dir / "deep" / "er").empty());
}

// A bare name has an empty parent path, which the writer must treat as the current folder both for
// its temporary file and for the rename.
TEST_F(WriteOutput, BareFileNameWritesIntoTheCurrentFolder) {
  const fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  ReservedOutput reserved = reserve("bare.png");
  auto result = write(reserved, OnConflict::Rename);
  // The current folder belongs to the whole process, so it is restored before any ASSERT can leave
  // the test; otherwise later tests would run inside a deleted folder.
  fs::current_path(saved);
  ASSERT_TRUE(result.ok()) << error_user_text(result.error());
  EXPECT_EQ(result->path, fs::path("bare.png"));
  EXPECT_EQ(test::read_file_bytes(dir / "bare.png"), kBytes);
}

TEST_F(WriteOutput, ConflictPoliciesAtWritingTime) {
  // The reservations are made first; the file appears before the write, as when another
  // program creates it meanwhile.
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  for (const OnConflict policy : {OnConflict::Overwrite, OnConflict::Skip, OnConflict::Rename}) {
    const fs::path target = dir / "race.png";
    // Both names are cleared so that each policy meets the same start. Without this, the Rename
    // round would find race.png left by the Skip round and reserve race-1.png straight away.
    fs::remove(target);
    fs::remove(dir / "race-1.png");
    ReservedOutput reserved = reserve(target, policy);
    test::write_file_bytes(target, old);
    // Copied before the write, because under Rename the writer changes the reservation and its key
    // with it.
    const std::string old_key = reserved.key();
    auto result = write(reserved, policy);
    ASSERT_TRUE(result.ok()) << error_user_text(result.error());
    switch (policy) {
      case OnConflict::Overwrite:
        EXPECT_FALSE(result->skipped);
        EXPECT_EQ(test::read_file_bytes(target), kBytes);
        break;
      case OnConflict::Skip:
        EXPECT_TRUE(result->skipped);
        EXPECT_EQ(result->path, target);
        EXPECT_EQ(test::read_file_bytes(target), old);
        break;
      // The reservation held race.png with no number; finding it taken, the writer goes to number
      // 1, race-1.png, and the caller's reservation object now describes that name.
      case OnConflict::Rename: {
        EXPECT_FALSE(result->skipped);
        EXPECT_EQ(result->path, dir / "race-1.png");
        EXPECT_EQ(reserved.path(), dir / "race-1.png");
        EXPECT_EQ(reserved.number(), 1u);
        EXPECT_EQ(test::read_file_bytes(target), old);
        EXPECT_EQ(test::read_file_bytes(dir / "race-1.png"), kBytes);
        // The lock is held while the keys are read. The braces of this case end it before
        // `reserved` is destroyed at the end of the loop body.
        auto lock = lock_name_registry();
        EXPECT_FALSE(lock.keys().contains(old_key));  // the old name went back
        EXPECT_TRUE(lock.keys().contains(reserved.key()));
        break;
      }
    }
  }
}

// Here the name is still free both when it is reserved and when the writer starts, so only a
// rename that refuses to replace can protect the other program's file.
TEST_F(WriteOutput, AFileAppearingJustBeforeTheRenameIsNeverReplaced) {
  const std::vector<std::uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
  for (const OnConflict policy : {OnConflict::Skip, OnConflict::Rename}) {
    const fs::path target = dir / (policy == OnConflict::Skip ? "s.png" : "r.png");
    ReservedOutput reserved = reserve(target, policy);
    // The hook gets the rename's target path. The test relies on it acting on the first attempt of
    // a round only: if it also filled r-1.png, our bytes could not end up there as expected below.
    calls.before_no_replace = [&](const char* to) { test::write_file_bytes(to, theirs); };
    auto result = write(reserved, policy);
    ASSERT_TRUE(result.ok()) << error_user_text(result.error());
    EXPECT_EQ(test::read_file_bytes(target), theirs);
    if (policy == OnConflict::Skip) {
      EXPECT_TRUE(result->skipped);
    } else {
      EXPECT_EQ(result->path, dir / "r-1.png");
      EXPECT_EQ(test::read_file_bytes(dir / "r-1.png"), kBytes);
    }
  }
}

TEST_F(WriteOutput, NeverWritesOverASource) {
  test::write_file_bytes(dir / "source.png", {'s', 'r', 'c'});
  const PathKeySet sources = {path_identity_key(dir / "source.png")};
  // The reservation would have avoided it; a caller handing such a name still gets a refusal.
  PathKeySet claimed;
  // The source set is left empty here on purpose, so the reservation accepts source.png; only the
  // later write is told that this file is a source.
  ReservationOutcome outcome = reserve_output_name(dir / "source.png", 0, OnConflict::Overwrite, {}, claimed);
  ASSERT_TRUE(outcome.reserved());
  // Overwrite is the policy that would otherwise replace the existing file, so the refusal must
  // come from the source check alone.
  auto result = write(outcome.reservation(), OnConflict::Overwrite, sources);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_user_text(result.error()), "Refusing to write over the source file: " + (dir / "source.png").string());
  EXPECT_EQ(test::read_file_bytes(dir / "source.png"), (std::vector<std::uint8_t>{'s', 'r', 'c'}));
}

TEST_F(WriteOutput, CopiesTheSourceTimeExactly) {
  ReservedOutput reserved = reserve(dir / "dated.png");
  // The 5 nanoseconds show that the time is not rounded to seconds or microseconds on its way to
  // the file.
  auto result = write(reserved, OnConflict::Overwrite, {}, FileTime{1700000000, 5});
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->date_applied);
  struct stat st;
  ASSERT_EQ(::stat((dir / "dated.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 5);

  // Failing to set the date does not fail the write: the picture is kept and only the flag tells
  // the caller.
  calls.set_time_fails = {EPERM};
  ReservedOutput second = reserve(dir / "undated.png");
  auto undated = write(second, OnConflict::Overwrite, {}, FileTime{1700000000, 5});
  ASSERT_TRUE(undated.ok());
  EXPECT_FALSE(undated->date_applied);
}

TEST_F(WriteOutput, InjectedFailuresLeaveNoTemporaryAndKeepTheTarget) {
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  // One row per injected failure: the call that fails, its errno, the policy to write with and the
  // text that must follow the common prefix.
  struct Case {
    const char* what;
    // A pointer to a data member of the fake, so that one loop body can arm and clear any of the
    // failure slots through `calls.*c.call`.
    FakeFileCalls::Failure FakeFileCalls::*call;
    int error;
    OnConflict policy;
    std::string text;
  };
  // Overwrite goes through the plain rename and Rename through the one that does not replace,
  // hence the two slots. In the EEXIST row every candidate name is taken, so the writer gives up
  // with its own text instead of an errno text.
  const Case cases[] = {
      {"write", &FakeFileCalls::write_fails, EIO, OnConflict::Overwrite, "Input/output error (os error 5)"},
      {"write", &FakeFileCalls::write_fails, ENOSPC, OnConflict::Overwrite, "No space left on device (os error 28)"},
      {"flush", &FakeFileCalls::flush_fails, EIO, OnConflict::Overwrite, "Input/output error (os error 5)"},
      {"flush", &FakeFileCalls::flush_fails, ENOSPC, OnConflict::Overwrite, "No space left on device (os error 28)"},
      {"flush", &FakeFileCalls::flush_fails, EDQUOT, OnConflict::Rename, "Disk quota exceeded (os error 122)"},
      {"close", &FakeFileCalls::close_fails, EIO, OnConflict::Overwrite, "Input/output error (os error 5)"},
      {"rename", &FakeFileCalls::rename_fails, EXDEV, OnConflict::Overwrite,
       "Invalid cross-device link (os error 18)"},
      {"rename", &FakeFileCalls::no_replace_fails, EROFS, OnConflict::Rename, "Read-only file system (os error 30)"},
      {"create", &FakeFileCalls::create_fails, ENOSPC, OnConflict::Overwrite, "No space left on device (os error 28)"},
      {"create", &FakeFileCalls::create_fails, EEXIST, OnConflict::Overwrite, "could not create a unique temporary file"},
      {"random", &FakeFileCalls::random_fails, ENOSYS, OnConflict::Overwrite, "Function not implemented (os error 38)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what + std::string(" ") + c.text);
    const fs::path target = dir / "kept.png";
    test::write_file_bytes(target, old);
    // Reserved with Overwrite in every row, so the name is kept.png although it exists. In the
    // Rename rows the writer then finds it taken and goes on to kept-1.png, where the failure
    // hits.
    ReservedOutput reserved = reserve(target, OnConflict::Overwrite);
    calls.*c.call = {c.error};
    auto result = write(reserved, c.policy);
    // Disarmed before the assertions, so that leaving the test early or starting the next row does
    // not happen with a failing call still set.
    calls.*c.call = {};
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(error_user_text(result.error()), "Failed to write output file: " + c.text);
    // Under skip and rename the existing file makes the writer move on before a rename.
    EXPECT_EQ(test::read_file_bytes(target), old);
    EXPECT_TRUE(test::temp_files_in(dir.path()).empty());
    fs::remove(dir / "kept-1.png");
  }
}

// EINVAL, ENOTSUP and EROFS say that syncing is not supported for this file, so the write goes on.
// EIO, ENOSPC and EDQUOT, tested above, can mean lost data and therefore fail it.
TEST_F(WriteOutput, FlushThatCannotWorkOnThisFileSystemIsOnlyLogged) {
  for (const int error : {EINVAL, ENOTSUP, EROFS}) {
    // A new capture for each round, so that the searches below cannot match a line from the
    // previous error.
    test::LogCapture logs;
    calls.flush_fails = {error};
    ReservedOutput reserved = reserve(dir / ("f" + std::to_string(error) + ".png"));
    auto result = write(reserved, OnConflict::Overwrite);
    ASSERT_TRUE(result.ok()) << error_user_text(result.error());
    EXPECT_EQ(test::read_file_bytes(result->path), kBytes);
    // The message is matched in two pieces because the random digits of the temporary name stand
    // between them.
    EXPECT_NE(logs.text().find("[debug] [korvane_lib::converter::paths] fsync of " + dir.path().string() +
                               "/.korvn-"),
              std::string::npos)
        << logs.text();
    EXPECT_NE(logs.text().find(".tmp failed (continuing): " + IoError::from_errno(error).text()), std::string::npos);
  }
}

// With no count the failure repeats on each attempt: one try and three retries make 4. The fake
// adds up the pauses instead of waiting, 360 ms in all.
TEST_F(WriteOutput, RenameRefusedForPermissionIsRetriedThreeTimes) {
  calls.rename_fails = {EACCES};
  ReservedOutput reserved = reserve(dir / "busy.png");
  auto result = write(reserved, OnConflict::Overwrite);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_user_text(result.error()), "Failed to write output file: Permission denied (os error 13)");
  EXPECT_EQ(calls.rename_attempts, 4);
  EXPECT_EQ(calls.slept, std::chrono::milliseconds(360));

  calls.rename_attempts = 0;
  calls.slept = {};
  // Only the first two attempts fail, so the third succeeds after 180 ms, which leaves 180 ms for
  // the third pause of the case above. The plain rename is still set to fail, and this write
  // succeeds because Rename does not use it.
  calls.no_replace_fails = {EPERM, 2};
  ReservedOutput later = reserve(dir / "later.png");
  auto ok = write(later, OnConflict::Rename);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(calls.rename_attempts, 3);
  EXPECT_EQ(calls.slept, std::chrono::milliseconds(180));
  EXPECT_EQ(test::read_file_bytes(dir / "later.png"), kBytes);
}

TEST_F(WriteOutput, TakenTemporaryNamesAreRetried) {
  // Seven names in a row are reported as taken and the eighth is accepted, so the limit on
  // attempts must not drop below eight.
  calls.create_fails = {EEXIST, 7};
  ReservedOutput reserved = reserve(dir / "eighth.png");
  auto result = write(reserved, OnConflict::Overwrite);
  ASSERT_TRUE(result.ok());
}

TEST_F(WriteOutput, OutputFolderThatCannotBeMade) {
  // "file" is a regular file, so no folder can be made beneath it. Reserving the name still works;
  // the error appears at the write, with a prefix of its own.
  test::touch(dir / "file");
  ReservedOutput reserved = reserve(dir / "file" / "sub" / "out.png");
  auto result = write(reserved, OnConflict::Overwrite);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_user_text(result.error()), "Failed to create output directory: Not a directory (os error 20)");
}

TEST_F(WriteOutput, TemporaryNamesAreVersionFourUuids) {
  std::set<std::string> names;
  for (int i = 0; i < 64; ++i) {
    auto name = random_temp_output_name();
    ASSERT_TRUE(name.ok());
    ASSERT_TRUE(is_exact_temp_output_name(*name)) << *name;
    // The 7 skips the prefix ".korvn-". The 32 hex digits have no dashes, so digit index 12 holds
    // the version and index 16 the variant, whose top bits 10 allow only 8, 9, a or b.
    EXPECT_EQ((*name)[7 + 12], '4');  // version nibble
    EXPECT_NE(std::string("89ab").find((*name)[7 + 16]), std::string::npos);  // variant
    names.insert(*name);
  }
  EXPECT_EQ(names.size(), 64u);
}

TEST_F(WriteOutput, ExportStepsReplaceTheTargetOrLeaveItAlone) {
  test::write_file_text(dir / "report.csv", "old");
  // The temporary file is made in the target's own folder, because a rename cannot cross file
  // systems.
  auto temp = create_temp_output_file(dir.path());
  ASSERT_TRUE(temp.ok());
  const std::string text = "a,b\n1,2\n";
  ASSERT_TRUE(write_temp_output(*temp, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}).ok());
  ASSERT_TRUE(persist_temp_output(std::move(*temp), dir / "report.csv").ok());
  EXPECT_EQ(test::read_file_text(dir / "report.csv"), text);

  // Creating and writing still succeed with this failure armed, so the flush belongs to the
  // persist step. It comes before the rename, which is why report.csv keeps its earlier text.
  calls.flush_fails = {ENOSPC};
  auto second = create_temp_output_file(dir.path());
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(write_temp_output(*second, {reinterpret_cast<const std::uint8_t*>("new"), 3}).ok());
  Status failed = persist_temp_output(std::move(*second), dir / "report.csv");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(export_write_error_text(io_error_of(failed.error()), dir / "report.csv"),
            "Failed to write " + (dir / "report.csv").string() + ": No space left on device (os error 28)");
  EXPECT_EQ(test::read_file_text(dir / "report.csv"), text);
}

// --- the stale-file sweep ---

void make_leftover(const fs::path& path) {
  test::touch(path);
  // The access time is left alone and the modification time goes years back. Doing so sets the
  // change time to now, and that one cannot be chosen, so tests age a file by moving the clock
  // instead.
  const timespec old[2] = {{0, UTIME_OMIT}, {1500000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
}

TEST_F(WriteOutput, SweepJudgesTheLaterOfModificationAndChangeTime) {
  const fs::path folder = dir / "sweep";
  fs::create_directory(folder);
  const std::string stale = ".korvn-0123456789abcdef0123456789abcdef.tmp";
  const std::string stale_replacement = "photo.korvn-tmp-4242-0.avif";
  // Near misses of the two patterns: upper-case digits, too few digits, another extension, and a
  // replacement name with one number instead of two.
  const std::vector<std::string> never = {".korvn-0123456789ABCDEF0123456789abcdef.tmp",
                                          ".korvn-0123456789abcdef.tmp", ".korvn-0123456789abcdef0123456789abcdef.bak",
                                          "photo.korvn-tmp-4242.avif"};
  make_leftover(folder / stale);
  make_leftover(folder / stale_replacement);
  for (const auto& name : never) make_leftover(folder / name);
  // The name fits the pattern, but it is a dangling link and not a regular file, so the sweep must
  // leave it.
  fs::create_symlink(folder / "nowhere", folder / ".korvn-fedcba9876543210fedcba9876543210.tmp");

  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The modification time is years old, but the file changed just now (as a live
  // temporary file given the source's date does): it stays.
  EXPECT_EQ(sweep_stale_temp_outputs(folder, now), 0u);
  timespec later = now;
  later.tv_sec += 59 * 60;
  EXPECT_EQ(sweep_stale_temp_outputs(folder, later), 0u);

  test::LogCapture logs;
  // At 59 minutes, 3540 seconds, nothing was removed; one second past the hour both matching files
  // go. The limit therefore lies between these two ages.
  later.tv_sec = now.tv_sec + 3601;
  EXPECT_EQ(sweep_stale_temp_outputs(folder, later), 2u);
  EXPECT_FALSE(fs::exists(folder / stale));
  EXPECT_FALSE(fs::exists(folder / stale_replacement));
  for (const auto& name : never) EXPECT_TRUE(fs::exists(folder / name)) << name;
  // Asks about the link itself; fs::exists would follow it to the missing target and answer false.
  EXPECT_TRUE(fs::is_symlink(folder / ".korvn-fedcba9876543210fedcba9876543210.tmp"));
  const std::string line =
      "[info] [korvane_lib::converter::paths] Removed 2 stale temporary file(s) from " + folder.string() + "\n";
  const std::string text = logs.text();
  EXPECT_TRUE(text.ends_with(line)) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  // The sweep spares these, so they are removed by hand to leave nothing that looks temporary for
  // the teardown check.
  for (const auto& name : never) fs::remove(folder / name);
  fs::remove(folder / ".korvn-fedcba9876543210fedcba9876543210.tmp");
}

// Two clocks are in play: the wall clock decides how old a file is, the monotonic clock how long
// ago the folder was last swept.
TEST_F(WriteOutput, FolderIsSweptAtMostOncePerTenMinutes) {
  const std::string leftover = ".korvn-00000000000000000000000000000000.tmp";
  calls.wall_offset = std::chrono::hours(2);  // every leftover made now counts as stale

  const auto write_at = [&](std::chrono::seconds monotonic, const char* name) {
    calls.monotonic_offset = monotonic;
    make_leftover(dir / leftover);
    ReservedOutput reserved = reserve(dir / name);
    ASSERT_TRUE(write(reserved, OnConflict::Overwrite).ok());
  };
  // The sweep at 0 blocks the one at 9:59. At 11:00 the folder is due again, and that sweep
  // restarts the interval, so a second write at the same moment leaves its leftover in place.
  write_at(std::chrono::seconds(0), "a.png");
  EXPECT_FALSE(fs::exists(dir / leftover));
  write_at(std::chrono::minutes(10) - std::chrono::seconds(1), "b.png");
  EXPECT_TRUE(fs::exists(dir / leftover));
  write_at(std::chrono::minutes(11), "c.png");
  EXPECT_FALSE(fs::exists(dir / leftover));
  write_at(std::chrono::minutes(11), "d.png");
  EXPECT_TRUE(fs::exists(dir / leftover));
  fs::remove(dir / leftover);
}

// As an unprivileged user, so that permission bits take effect.
TEST(WriteOutputAsUser, UnwritableFolderOrTargetLeavesNothingBehind) {
  // Permission bits do not stop root, so the writes run in a helper process under another user,
  // and only root can switch to one.
  if (!test::can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv";
  test::TempDir dir;
  fs::create_directory(dir / "closed");  // root's, 0755: no new files for others
  const auto closed = test::run_helper_as_nobody("write", {(dir / "closed" / "out.png").string(), "overwrite"});
  EXPECT_EQ(closed.out, "error=Failed to write output file: Permission denied (os error 13)\n") << closed.err;
  EXPECT_TRUE(test::folder_names(dir / "closed").empty());

  // A sticky shared folder: others may add files but not replace root's.
  fs::create_directory(dir / "shared");
  // With the sticky bit, only the owner of the file or folder, or root, may replace a file. The
  // helper can thus create its temporary file and fails later, at the rename, with error 1 instead
  // of 13; the temporary file must be gone again.
  fs::permissions(dir / "shared", fs::perms::all | fs::perms::sticky_bit);
  test::write_file_text(dir / "shared" / "taken.png", "root's");
  const auto sticky = test::run_helper_as_nobody("write", {(dir / "shared" / "taken.png").string(), "overwrite"});
  EXPECT_EQ(sticky.out, "error=Failed to write output file: Operation not permitted (os error 1)\n") << sticky.err;
  EXPECT_EQ(test::folder_names(dir / "shared"), std::vector<std::string>{"taken.png"});
  EXPECT_EQ(test::read_file_text(dir / "shared" / "taken.png"), "root's");

  // Under rename the same file is left alone and the output takes the next name.
  const auto renamed = test::run_helper_as_nobody("write", {(dir / "shared" / "taken.png").string(), "rename"});
  EXPECT_EQ(renamed.out, "written=" + (dir / "shared" / "taken-1.png").string() + "\n") << renamed.err;
  EXPECT_EQ(test::read_file_text(dir / "shared" / "taken.png"), "root's");
  EXPECT_EQ(test::folder_names(dir / "shared"), (std::vector<std::string>{"taken-1.png", "taken.png"}));
}

TEST(SweepRegistry, EmptiedAboveFourThousandNinetySixFolders) {
  SweepRegistry& registry = SweepRegistry::instance();
  registry.clear();
  const auto now = std::chrono::steady_clock::now();
  // The loop runs from 0 to 4096 and so makes 4097 claims. Emptying happens at the next accepted
  // claim, not on reaching the limit: "/new" clears the registry and is then its only entry.
  for (int i = 0; i <= 4096; ++i) ASSERT_TRUE(registry.claim_sweep("/f" + std::to_string(i), now));
  EXPECT_EQ(registry.size(), 4097u);
  EXPECT_FALSE(registry.claim_sweep("/f1", now));  // a refusal records nothing
  EXPECT_TRUE(registry.claim_sweep("/new", now));
  EXPECT_EQ(registry.size(), 1u);
  registry.clear();
}

}  // namespace
}  // namespace korvane
