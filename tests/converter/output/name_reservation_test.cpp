/*
 * Checks how a requested path and a conflict policy lead to a reservation, a skip or a failure.
 * Whether a name is taken depends on the disk, the batch's source files, the caller's own claimed
 * set, and a registry shared by all callers that holds a key while its ReservedOutput lives. The
 * single-threaded tests pin down numbering, policies and release. The last two set 32 threads on
 * one name to show that picking a name and registering it act as one step.
 */
#include "converter/output/name_reservation.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "output_test_util.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The lock lasts until the return, so the lookup runs under it. While other threads are reserving,
// the answer may be out of date as soon as the caller has it.
bool registry_holds(const std::string& key) {
  auto lock = lock_name_registry();
  return lock.keys().contains(key);
}

// Adds a test failure on a skip or an error, then returns an empty ReservedOutput so that the
// calling test can go on without reading a reservation that does not exist. A start of 0 means the
// plain name is tried first.
ReservedOutput reserve_ok(const fs::path& requested, OnConflict policy, const PathKeySet& sources, PathKeySet& claimed,
                          std::uint32_t start = 0) {
  ReservationOutcome outcome = reserve_output_name(requested, start, policy, sources, claimed);
  EXPECT_TRUE(outcome.reserved()) << (outcome.failed() ? error_user_text(outcome.error()) : "skipped");
  return outcome.reserved() ? std::move(outcome.reservation()) : ReservedOutput();
}

TEST(NameReservation, OneBatchNeverGivesOneNameTwice) {
  test::TempDir dir;
  PathKeySet claimed;
  ReservedOutput first = reserve_ok(dir / "photo.webp", OnConflict::Rename, {}, claimed);
  ReservedOutput second = reserve_ok(dir / "photo.webp", OnConflict::Rename, {}, claimed);
  EXPECT_EQ(first.path(), dir / "photo.webp");
  EXPECT_EQ(first.number(), 0u);
  EXPECT_EQ(second.path(), dir / "photo-1.webp");
  EXPECT_EQ(second.number(), 1u);
  // requested() keeps the path that was asked for, even though a numbered one was reserved.
  EXPECT_EQ(second.requested(), dir / "photo.webp");
  EXPECT_EQ(claimed.size(), 2u);
}

TEST(NameReservation, PoliciesAgainstWhatIsOnDisk) {
  test::TempDir dir;
  test::touch(dir / "photo.webp");
  fs::create_directory(dir / "folder.webp");
  fs::create_symlink(dir / "nowhere", dir / "dangling.webp");
  test::touch(dir / "source.png");
  const PathKeySet sources = {path_identity_key(dir / "source.png")};

  struct Case {
    const char* requested;
    OnConflict policy;
    const char* expected;  // reserved name, or "skip"
  };
  // Skip gives up when an ordinary file or a link has the name. A folder or a source file sends it
  // on to a number instead, as it does under Overwrite. SOURCE.PNG matches source.png because the
  // keys are lower-cased, while the new name keeps the requested spelling.
  const Case cases[] = {
      {"photo.webp", OnConflict::Rename, "photo-1.webp"},
      {"photo.webp", OnConflict::Overwrite, "photo.webp"},
      {"photo.webp", OnConflict::Skip, "skip"},
      {"folder.webp", OnConflict::Overwrite, "folder-1.webp"},  // a folder is never replaced
      {"folder.webp", OnConflict::Skip, "folder-1.webp"},
      {"dangling.webp", OnConflict::Rename, "dangling-1.webp"},  // a link counts as taken
      {"dangling.webp", OnConflict::Skip, "skip"},
      {"source.png", OnConflict::Overwrite, "source-1.png"},  // a source is never an output
      {"source.png", OnConflict::Skip, "source-1.png"},
      {"SOURCE.PNG", OnConflict::Rename, "SOURCE-1.PNG"},
      {"name", OnConflict::Rename, "name"},
  };
  for (const auto& c : cases) {
    // A new set, and an outcome that dies at the end of each round, keep the rows independent.
    // Otherwise folder-1.webp from the Overwrite row would still be taken in the Skip row, which
    // expects the same name.
    PathKeySet claimed;
    ReservationOutcome outcome = reserve_output_name(dir / c.requested, 0, c.policy, sources, claimed);
    if (std::string(c.expected) == "skip") {
      ASSERT_TRUE(outcome.skipped()) << c.requested;
      EXPECT_EQ(outcome.skip().message, "Output file already exists: " + (dir / c.requested).string());
      EXPECT_TRUE(claimed.contains(path_identity_key(dir / c.requested)));
    } else {
      ASSERT_TRUE(outcome.reserved()) << c.requested;
      EXPECT_EQ(outcome.reservation().path(), dir / c.expected) << c.requested;
    }
  }
}

TEST(NameReservation, SkippedNameIsClaimedSoTheNextInputMovesOn) {
  test::TempDir dir;
  test::touch(dir / "photo.webp");
  PathKeySet claimed;
  ReservationOutcome first = reserve_output_name(dir / "photo.webp", 0, OnConflict::Skip, {}, claimed);
  ASSERT_TRUE(first.skipped());
  // Under Skip, a file on disk alone would mean a second skip. The first call claimed photo.webp,
  // so this one sees a name used by its own batch and moves on to number 1.
  ReservedOutput second = reserve_ok(dir / "photo.webp", OnConflict::Skip, {}, claimed);
  EXPECT_EQ(second.path(), dir / "photo-1.webp");
}

TEST(NameReservation, NumberedNamesWithoutExtensionOrStem) {
  test::TempDir dir;
  test::touch(dir / "name");
  test::touch(dir / ".hidden");
  PathKeySet claimed;
  EXPECT_EQ(reserve_ok(dir / "name", OnConflict::Rename, {}, claimed).path(), dir / "name-1");
  // A leading dot starts the stem, not an extension, so the number goes at the end of the whole
  // name.
  EXPECT_EQ(reserve_ok(dir / ".hidden", OnConflict::Rename, {}, claimed).path(), dir / ".hidden-1");
  EXPECT_EQ(numbered_output_candidate("/x/a.tar.gz", 3), fs::path("/x/a.tar-3.gz"));
  // The root has no file name to number, so "output" takes the place of the stem.
  EXPECT_EQ(numbered_output_candidate("/", 2), fs::path("/output-2"));
}

TEST(NameReservation, RegistryHoldsNamesUntilReleased) {
  test::TempDir dir;
  // Separate claimed sets make the two callers strangers to each other, so a clash between them
  // can come from the registry alone.
  PathKeySet mine, theirs;
  std::string key;
  {
    ReservedOutput held = reserve_ok(dir / "a.avif", OnConflict::Overwrite, {}, mine);
    key = held.key();
    EXPECT_TRUE(registry_holds(key));
    // Another caller, even under overwrite, does not get a name that is reserved.
    ReservedOutput other = reserve_ok(dir / "a.avif", OnConflict::Overwrite, {}, theirs);
    EXPECT_EQ(other.path(), dir / "a-1.avif");

    // The move hands over the registry entry without a gap: the key stays registered, and the
    // emptied holder has nothing left to release.
    ReservedOutput moved = std::move(held);
    EXPECT_FALSE(held.holds());  // NOLINT: moved-from on purpose
    EXPECT_TRUE(moved.holds());
    EXPECT_TRUE(registry_holds(key));
    release_reserved_output(std::move(moved));
    EXPECT_FALSE(registry_holds(key));
    EXPECT_FALSE(moved.holds());  // NOLINT
  }
  // Destroying a holder gives its name back; assigning over one releases the old name.
  PathKeySet fresh;
  // No file was ever written, so a.avif is free again once its holder is gone. A new claimed set
  // is needed because the earlier ones still list the name.
  ReservedOutput again = reserve_ok(dir / "a.avif", OnConflict::Rename, {}, fresh);
  EXPECT_EQ(again.path(), dir / "a.avif");
  // Copied before the assignment below, after which key() gives the key of b.avif.
  const std::string first_key = again.key();
  PathKeySet fresh2;
  again = reserve_ok(dir / "b.avif", OnConflict::Rename, {}, fresh2);
  EXPECT_FALSE(registry_holds(first_key));
  EXPECT_TRUE(registry_holds(again.key()));
}

TEST(NameReservation, NoFreeNameLeft) {
  test::TempDir dir;
  PathKeySet claimed;
  // The start lies past the last number, 9999, so there is no candidate to try and the call fails
  // at once.
  ReservationOutcome beyond = reserve_output_name(dir / "x.png", 10000, OnConflict::Rename, {}, claimed);
  ASSERT_TRUE(beyond.failed());
  EXPECT_EQ(error_user_text(beyond.error()),
            "Could not find a free file name for " + (dir / "x.png").string() + " (tried 9999 numbered variants)");
  test::touch(dir / "x-9999.png");
  // The start number itself is tried: from 9999 the one candidate is x-9999.png, which exists.
  // From 9998, below, the first candidate is free.
  ReservationOutcome last = reserve_output_name(dir / "x.png", 9999, OnConflict::Rename, {}, claimed);
  EXPECT_TRUE(last.failed());
  ReservedOutput ok = reserve_ok(dir / "x.png", OnConflict::Rename, {}, claimed, 9998);
  EXPECT_EQ(ok.path(), dir / "x-9998.png");
}

TEST(NameReservation, ThirtyTwoThreadsGetDistinctNames) {
  test::TempDir dir;
  test::touch(dir / "same.webp");
  constexpr int kThreads = 32;
  // Each thread writes its own slot, so the vector needs no lock. Keeping the reservations here
  // holds all names until the checks are done; letting them go inside the threads would allow a
  // name to be given out again.
  std::vector<ReservedOutput> held(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread reports in and then spins until all 32 are running, so that the reservations
      // really compete.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      PathKeySet claimed;  // each thread is its own caller
      ReservationOutcome outcome = reserve_output_name(dir / "same.webp", 0, OnConflict::Rename, {}, claimed);
      if (outcome.reserved()) held[t] = std::move(outcome.reservation());
    });
  }
  for (auto& th : threads) th.join();
  std::set<fs::path> names;
  for (const auto& r : held) {
    ASSERT_TRUE(r.holds());
    names.insert(r.path());
    EXPECT_TRUE(registry_holds(r.key()));
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kThreads));
  EXPECT_FALSE(names.contains(dir / "same.webp"));  // it exists on disk
  // The plain name is on disk, so 32 simultaneous holders fill the numbers 1 to 32.
  EXPECT_TRUE(names.contains(dir / "same-32.webp"));
}

TEST(NameReservation, NoNameIsHandedOutTwiceWhileReserved) {
  test::TempDir dir;
  constexpr int kThreads = 32;
  constexpr int kRounds = 50;
  std::mutex held_mutex;
  // A second record, kept apart from the registry, so the test does not rely on the code it
  // checks.
  std::set<std::string> held;  // keys currently held by some thread
  std::atomic<int> duplicates{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        PathKeySet claimed;
        ReservationOutcome outcome = reserve_output_name(dir / "hot.png", 0, OnConflict::Overwrite, {}, claimed);
        if (!outcome.reserved()) {
          // A reservation that does not succeed is counted here too, so the final zero also means
          // that every round got a name.
          duplicates.fetch_add(1);
          continue;
        }
        ReservedOutput r = std::move(outcome.reservation());
        {
          std::lock_guard lock(held_mutex);
          if (!held.insert(r.key()).second) duplicates.fetch_add(1);
        }
        std::this_thread::yield();
        {
          // The key must leave this set before the reservation is released. In the other order
          // another thread could reserve the same name and insert it first, which would count as a
          // false duplicate.
          std::lock_guard lock(held_mutex);
          held.erase(r.key());
        }
        release_reserved_output(std::move(r));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(duplicates.load(), 0);
  EXPECT_FALSE(registry_holds(path_identity_key(dir / "hot.png")));
}

}  // namespace
}  // namespace korvane
