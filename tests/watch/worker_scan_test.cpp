/*
 * Drives a live watch worker over scratch folders and checks which pictures its scans convert,
 * skip or leave alone. Each test adjusts a WatchConfig, starts a WorkerRun, waits for the first
 * recorded event, then sleeps and counts again so that an unwanted late event would show. Order
 * matters: files that must count as existing are written before the WorkerRun is built, while the
 * skip test waits for the start first.
 */
#include <gtest/gtest.h>

#include <thread>

#include "watch_test_support.h"
#include "worker_harness.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::WatchFolders;
using test::WorkerRun;

TEST(WorkerScan, ProcessExistingConvertsWhatIsThereAndNonRecursiveIgnoresSubFolders) {
  WatchFolders folders;
  test::put_picture("photo.jpg", folders.in / "there.jpg");
  test::put_picture("photo.jpg", folders.in / "sub/below.jpg");
  test::write_file_text(folders.in / "empty.jpg", "");
  WatchConfig config = test::live_config(folders);
  config.processExisting = true;
  config.options.format = OutputFormat::Png;
  WorkerRun run(config);
  ASSERT_TRUE(run.recorder.wait_for_count(1));
  // The wait ends at the first event, so this pause gives sub/below.jpg time to produce a second
  // one if the scan wrongly went into it.
  std::this_thread::sleep_for(400ms);
  ASSERT_EQ(run.recorder.events().size(), 1u);
  EXPECT_NE(run.recorder.events()[0].find("there.png"), std::string::npos);
  EXPECT_EQ(run.status->pending.load(), 1u);  // the empty file waits for content
  // Repeats the check for a subfolder file that arrives while the worker is already running.
  test::put_picture("photo.jpg", folders.in / "sub/new.jpg");
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(run.recorder.events().size(), 1u);
  const test::ProcessResult info = test::run_process({"/usr/bin/identify", (folders.out / "there.png").string()});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("PNG 64x48"), std::string::npos) << info.out;
}

TEST(WorkerScan, RecursiveScansReachDepth64AndNoFurther) {
  WatchFolders folders;
  std::filesystem::path deep = folders.in;
  // Each pass adds one folder, so at64.jpg lies 64 folders below the watched one and at65.jpg one
  // deeper, on either side of the limit.
  for (int level = 1; level <= 65; ++level) {
    deep /= "d";
    if (level == 64) test::put_picture("photo.jpg", deep / "at64.jpg");
    if (level == 65) test::put_picture("photo.jpg", deep / "at65.jpg");
  }
  WatchConfig config = test::live_config(folders, /*recursive=*/true);
  config.processExisting = true;
  config.options.format = OutputFormat::Jpg;
  config.schedule = WatchSchedule::interval(60);  // no watcher: the scan alone finds files
  WorkerRun run(config);
  ASSERT_TRUE(run.recorder.wait_for_count(1));
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(run.recorder.events().size(), 1u);
  EXPECT_NE(run.recorder.events()[0].find("at64.jpg"), std::string::npos);
}

TEST(WorkerScan, AnExistingOutputUnderSkipIsRecordedAndNotOfferedAgain) {
  WatchFolders folders;
  WatchConfig config = test::live_config(folders);
  config.onConflict = OnConflict::Skip;
  WorkerRun run(config);
  ASSERT_TRUE(run.wait_started());
  std::filesystem::create_directories(folders.out);
  // Must be in place before the picture arrives, or the conversion would find the name free and no
  // skip would be recorded.
  test::write_file_text(folders.out / "taken.avif", "already here");
  test::put_picture("photo.jpg", folders.in / "taken.jpg");
  ASSERT_TRUE(run.recorder.wait_for_count(1));
  // Compares the whole payload with the path pasted in unescaped, which holds only while the
  // scratch path has no characters that JSON escapes.
  EXPECT_EQ(run.recorder.events()[0], R"({"kind":"skipped","inputPath":")" + (folders.in / "taken.jpg").string() +
                                          R"(","reason":"Not converted: a file with this name is already in the output folder."})");
  EXPECT_EQ(run.status->skipped.load(), 1u);
  std::this_thread::sleep_for(400ms);  // rescans pass over it
  EXPECT_EQ(run.recorder.events().size(), 1u);
  EXPECT_EQ(test::read_file_text(folders.out / "taken.avif"), "already here");
}

}  // namespace
}  // namespace korvane
