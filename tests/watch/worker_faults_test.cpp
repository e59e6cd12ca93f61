#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/fs.h"
#include "watch_test_support.h"
#include "worker_harness.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::WatchFolders;
using test::WorkerRun;

// Every write of a file (the ledger's and the outputs') fails while an errno is set.
class FailingWrites : public platform::FileCalls {
 public:
  std::atomic<int> error{0};
  int write_some(int fd, const void* data, std::size_t size, std::size_t& written) override {
    if (const int e = error.load(); e != 0) {
      written = 0;
      return e;
    }
    return FileCalls::write_some(fd, data, size, written);
  }
};

TEST(WorkerFaults, FullDiskAndIoErrorsNeitherStopTheWatchNorLoseTheLedger) {
  for (const int injected : {ENOSPC, EIO}) {
    WatchFolders folders;
    FailingWrites calls;
    platform::ScopedFileCalls installed(calls);
    WorkerRun run(test::live_config(folders));
    ASSERT_TRUE(run.wait_started());

    calls.error = injected;
    test::put_picture("photo.jpg", folders.in / "during.jpg");
    ASSERT_TRUE(run.recorder.wait_for_count(1));
    const std::string failure = run.recorder.events()[0];
    EXPECT_EQ(failure.rfind(R"({"kind":"error","inputPath":")" + (folders.in / "during.jpg").string(), 0), 0u)
        << failure;
    EXPECT_EQ(run.status->errors.load(), 1u);
    EXPECT_EQ(run.status->last_error()->rfind("during.jpg: ", 0), 0u);

    calls.error = 0;
    test::put_picture("photo.png", folders.in / "after.png");
    ASSERT_TRUE(run.recorder.wait_for_count(2));
    EXPECT_NE(run.recorder.events()[1].find("after.avif"), std::string::npos);
    EXPECT_TRUE(test::avif_info_ok(folders.out / "after.avif"));
    // The line of the failed file, lost with the append, is in the file again.
    const std::string ledger = test::read_file_text(folders.ledger_file());
    EXPECT_NE(ledger.find("\"p\":\"during.jpg\""), std::string::npos) << ledger;
    EXPECT_NE(ledger.find("\"p\":\"after.png\""), std::string::npos) << ledger;
    EXPECT_FALSE(std::filesystem::exists(folders.out / "during.avif"));
  }
}

TEST(WorkerFaults, TheLedgerCatchesUpWhenTheWorkerEnds) {
  WatchFolders folders;
  FailingWrites calls;
  platform::ScopedFileCalls installed(calls);
  WatchConfig config = test::live_config(folders);
  config.options.format = OutputFormat::Png;
  WorkerRun run(config);
  ASSERT_TRUE(run.wait_started());
  test::put_picture("photo.jpg", folders.in / "a.jpg");
  ASSERT_TRUE(run.recorder.wait_for_count(1));
  // The disk fills: the removal's tombstone cannot be appended.
  calls.error = ENOSPC;
  std::filesystem::remove(folders.in / "a.jpg");
  ASSERT_TRUE(test::eventually([&] {
    return test::read_file_text(folders.ledger_file()).find("a.jpg") != std::string::npos;
  }));
  std::this_thread::sleep_for(200ms);
  calls.error = 0;
  run.stop_and_join();
  // The worker's end writes the file from memory: no entry for the removed file.
  EXPECT_EQ(test::read_file_text(folders.ledger_file()).find("a.jpg"), std::string::npos);
}

}  // namespace
}  // namespace korvane
