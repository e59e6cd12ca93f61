/*
 * Runs the watch worker on real folders and checks the events it reports, the files it makes and
 * the status it shows. Each test waits for the start before it touches the watched folder, because
 * files already there at that point are recorded and not converted. The worker runs alongside the
 * test, so expected results are waited for with a limit, while a fixed sleep gives unwanted events
 * time to show up before they are counted. The last two tests take a folder away and bring it
 * back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "watch/worker/watch_worker.h"
#include "watch_test_support.h"
#include "worker_harness.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::EventRecorder;
using test::WatchFolders;
using test::WorkerRun;

TEST(LiveWatch, AFileWrittenInChunksConvertsOnceAfterItSettles) {
  WatchFolders folders;
  WatchTimings timings;  // the real settle time
  // Longer than the whole test should take, so the conversion has to come from the watcher and not
  // from a rescan.
  timings.periodic_rescan = 30s;
  WorkerRun run(test::live_config(folders), false, timings);
  ASSERT_TRUE(run.wait_started());

  const std::vector<std::uint8_t> bytes = test::read_file_bytes(test::fixture_path("photo.jpg"));
  const std::filesystem::path target = folders.in / "arriving.jpg";
  std::chrono::steady_clock::time_point last_write;
  {
    std::ofstream file(target, std::ios::binary);
    const std::size_t chunks = 5;
    for (std::size_t i = 0; i < chunks; ++i) {
      // Multiplying before dividing makes the chunks meet without gaps and end at the last byte:
      // 1003 bytes split at 200, 401, 601 and 802.
      const std::size_t from = bytes.size() * i / chunks;
      const std::size_t to = bytes.size() * (i + 1) / chunks;
      file.write(reinterpret_cast<const char*>(bytes.data() + from), static_cast<std::streamsize>(to - from));
      // Pushes the chunk out now, so the file really grows in steps and the time noted next
      // belongs to it.
      file.flush();
      last_write = std::chrono::steady_clock::now();
      // The pause is shorter than the second checked below, so no gap between chunks should pass
      // for the end of the file. None follows the last chunk, and the file closes right away.
      if (i + 1 < chunks) std::this_thread::sleep_for(700ms);
    }
  }
  ASSERT_TRUE(run.recorder.wait_for_count(1, 10s));
  const auto converted_at = std::chrono::steady_clock::now();
  EXPECT_GE(converted_at - last_write, 1s);
  // Leaves time for a second conversion of the same file to be reported.
  std::this_thread::sleep_for(600ms);
  const std::vector<std::string> events = run.recorder.events();
  ASSERT_EQ(events.size(), 1u);
  const std::filesystem::path output = folders.out / "arriving.avif";
  // Matches the start of the event only, as the number of bytes saved depends on the encoder.
  EXPECT_EQ(events[0].rfind(R"({"kind":"success","inputPath":")" + target.string() + R"(","outputPath":")" +
                                output.string() + R"(","bytesSaved":)",
                            0),
            0u)
      << events[0];
  EXPECT_TRUE(test::avif_info_ok(output));
  EXPECT_EQ(run.status->processed.load(), 1u);
}

TEST(LiveWatch, RenamesSubFoldersTypesAndRawNames) {
  WatchFolders folders;
  const std::filesystem::path existing = folders.in / "old.jpg";
  test::put_picture("photo.jpg", existing);  // there before the start: never converted
  WorkerRun run(test::live_config(folders, /*recursive=*/true));
  ASSERT_TRUE(run.wait_started());

  // Written elsewhere, renamed into place.
  test::put_picture("photo.png", folders.temp / "staging.png");
  // The picture appears complete under its final name, with no writes to it inside the watched
  // folder.
  std::filesystem::rename(folders.temp / "staging.png", folders.in / "renamed.png");
  ASSERT_TRUE(run.recorder.wait_for_count(1));
  // A new sub-folder full of pictures.
  std::filesystem::create_directories(folders.temp / "album/2024");
  test::put_picture("photo.jpg", folders.temp / "album/2024/one.jpg");
  test::put_picture("photo.png", folders.temp / "album/two.png");
  // The rename brings in the folder as a whole, without separate changes for the files in it, so
  // the worker has to look inside, two levels deep for one.jpg.
  std::filesystem::rename(folders.temp / "album", folders.in / "album");
  ASSERT_TRUE(run.recorder.wait_for_count(3));
  // Types we cannot convert, files we ignore, and a name that is not UTF-8.
  test::write_file_text(folders.in / "photo.PSD", "8BPS not really");
  test::write_file_text(folders.in / "notes.txt", "notes");
  test::put_picture("photo.jpg", folders.in / std::string("caf\xe9.jpg"));
  // Five in all: renamed.png, two from the album, the skipped PSD and the raw name. The text file
  // adds none.
  ASSERT_TRUE(run.recorder.wait_for_count(5));
  std::this_thread::sleep_for(400ms);

  std::vector<std::string> events = run.recorder.events();
  ASSERT_EQ(events.size(), 5u) << ::testing::PrintToString(events);
  const std::string in = folders.in.string();
  const std::string out = folders.out.string();
  EXPECT_NE(events[0].find(R"("inputPath":")" + in + R"(/renamed.png","outputPath":")" + out + "/renamed.avif\""),
            std::string::npos);
  // The two album pictures may finish in either order. Only their own slots are sorted, because
  // the wait for three events came before the next files were made.
  std::sort(events.begin() + 1, events.begin() + 3);
  EXPECT_NE(events[1].find(out + "/album/2024/one.avif"), std::string::npos) << events[1];
  EXPECT_NE(events[2].find(out + "/album/two.avif"), std::string::npos) << events[2];
  std::sort(events.begin() + 3, events.end());  // "skipped" sorts before "success"
  EXPECT_EQ(events[3], R"({"kind":"skipped","inputPath":")" + in +
                           R"(/photo.PSD","reason":"This file type can't be converted."})");
  // The event has to be valid text and carries the replacement character, while the output file
  // checked next keeps the original byte e9 in its name.
  EXPECT_NE(events[4].find(R"("inputPath":")" + in + "/caf\xef\xbf\xbd.jpg\""), std::string::npos) << events[4];
  EXPECT_TRUE(test::avif_info_ok(folders.out / std::string("caf\xe9.avif")));
  EXPECT_TRUE(test::avif_info_ok(folders.out / "album/2024/one.avif"));
  EXPECT_FALSE(std::filesystem::exists(folders.out / "old.avif"));
  EXPECT_FALSE(std::filesystem::exists(folders.out / "notes.avif"));
  // renamed.png, one.jpg, two.png and the raw name count as processed; the PSD counts only as
  // skipped.
  EXPECT_EQ(run.status->processed.load(), 4u);
  EXPECT_EQ(run.status->skipped.load(), 1u);
  // The ledger is read once the worker has ended, so it cannot change during the checks.
  run.stop_and_join();
  const std::string ledger = test::read_file_text(folders.ledger_file());
  EXPECT_NE(ledger.find("\"p\":\"caf\xef\xbf\xbd.jpg\""), std::string::npos) << ledger;
  EXPECT_NE(ledger.find("\"p\":\"album/2024/one.jpg\""), std::string::npos);
  // A file found at the start is recorded although it is not converted, which is how the worker
  // tells it from a new one. Ignored types such as notes.txt leave no line.
  EXPECT_NE(ledger.find("\"p\":\"old.jpg\""), std::string::npos);
  EXPECT_EQ(ledger.find("notes"), std::string::npos);
}

TEST(LiveWatch, TheWatchedFolderMovedAwayAndBack) {
  WatchFolders folders;
  WorkerRun run(test::live_config(folders));
  ASSERT_TRUE(run.wait_started());
  // Kept only to compare addresses later; it must not be followed, since the watcher may be gone
  // by then.
  const FolderWatcher* first_watcher = run.slot->watcher.get();
  ASSERT_NE(first_watcher, nullptr);

  // The folder still exists under another name, so a watcher that follows the folder and not its
  // path could miss the loss.
  std::filesystem::rename(folders.in, folders.temp / "away");
  ASSERT_TRUE(run.recorder.wait_for_count(1));
  EXPECT_EQ(run.recorder.events()[0],
            R"({"kind":"error","inputPath":")" + folders.in.string() +
                R"(","error":"The watched folder can't be opened. It may have been moved, renamed or disconnected."})");
  EXPECT_EQ(run.status->paused_reason(), kWatchedFolderUnreachableText);
  std::this_thread::sleep_for(700ms);  // several rescans fail: still one event
  EXPECT_EQ(run.recorder.events().size(), 1u);

  std::filesystem::rename(folders.temp / "away", folders.in);
  ASSERT_TRUE(test::eventually([&] { return !run.status->paused_reason().has_value(); }));
  // Both waits are needed before a new file is added: the pause can end before the new watcher is
  // in place. The lock covers the slot's watcher, which the worker replaces while this test runs.
  ASSERT_TRUE(test::eventually([&] {
    std::lock_guard lock(run.slot->mutex);
    return run.slot->watcher != nullptr && run.slot->watcher.get() != first_watcher;
  }));
  test::put_picture("photo.jpg", folders.in / "after.jpg");
  ASSERT_TRUE(run.recorder.wait_for_count(2));
  EXPECT_NE(run.recorder.events()[1].find("after.avif"), std::string::npos);
  // The paused reason describes the present and is cleared on recovery, while the last error stays
  // readable afterwards.
  EXPECT_EQ(run.status->last_error(), kWatchedFolderUnreachableText);  // kept
}

TEST(LiveWatch, AnOutputFolderThatCannotBeMadePausesUntilItCan) {
  WatchFolders folders;
  // A regular file in the path makes creating the folder below it fail whatever the user's rights
  // are.
  test::write_file_text(folders.temp / "blocked", "a file where a folder should be");
  WatchConfig config = test::live_config(folders);
  config.outputDir = (folders.temp / "blocked/out").string();
  WorkerRun run(config);
  ASSERT_TRUE(run.wait_started());
  test::put_picture("photo.jpg", folders.in / "first.jpg");
  ASSERT_TRUE(run.recorder.wait_for_count(1));
  test::put_picture("photo.png", folders.in / "second.png");
  std::this_thread::sleep_for(600ms);
  // The second picture meets the same obstacle and adds no event: the pause is reported once, not
  // for each file.
  ASSERT_EQ(run.recorder.events().size(), 1u);
  EXPECT_EQ(run.recorder.events()[0], R"({"kind":"error","inputPath":")" + config.outputDir +
                                          R"(","error":"The output folder can't be reached. It may be on a drive that is disconnected. Waiting files are converted once it is back."})");
  EXPECT_EQ(run.status->paused_reason(), kOutputUnreachableText);
  // Both pictures stay queued and are not given up as failed.
  EXPECT_EQ(run.status->pending.load(), 2u);

  std::filesystem::remove(folders.temp / "blocked");
  // Only the parent is made here; the out folder itself is left to the worker.
  std::filesystem::create_directories(folders.temp / "blocked");
  ASSERT_TRUE(run.recorder.wait_for_count(3));
  const std::vector<std::string> events = run.recorder.events();
  // The waiting files are converted in the order they arrived.
  EXPECT_NE(events[1].find("first.avif"), std::string::npos) << events[1];
  EXPECT_NE(events[2].find("second.avif"), std::string::npos) << events[2];
  EXPECT_FALSE(run.status->paused_reason().has_value());
}

}  // namespace
}  // namespace korvane
