/*
 * Exercises the watch ledger from both sides, comparing the entries held in memory with the bytes
 * on disk. The fixture supplies a temporary folder and a fingerprint, and open() combines them, so
 * a test can plant a file first and see what opening makes of it. Changes then go through the
 * record and remove functions, which update memory and append to the same file. FailingCalls sits
 * below that and breaks reads or writes on demand, which shows when the ledger falls back to
 * memory and how the file catches up.
 */
#include "watch/ledger/watch_ledger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "support/test_support.h"
#include "watch/records/ledger_json.h"
#include "watch/records/watch_config.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// Fails writes or reads with a chosen errno while set.
class FailingCalls : public platform::FileCalls {
 public:
  // Each error field holds an errno value, and zero lets the call through to the real one, so a
  // test can break and mend the disk between two changes.
  std::atomic<int> write_error{0};
  std::atomic<int> read_error{0};
  std::atomic<int> writes{0};
  int write_some(int fd, const void* data, std::size_t size, std::size_t& written) override {
    // Counted before the error check, so refused attempts are included.
    ++writes;
    if (const int e = write_error.load(); e != 0) {
      // Zero bytes go with the error, which makes it a failure with nothing written and not a
      // short write.
      written = 0;
      return e;
    }
    return FileCalls::write_some(fd, data, size, written);
  }
  int read_some(int fd, void* data, std::size_t size, std::size_t& got) override {
    if (const int e = read_error.load(); e != 0) {
      got = 0;
      return e;
    }
    return FileCalls::read_some(fd, data, size, got);
  }
};

// Two calls with different output folders give fingerprints that do not match, which is how a
// foreign ledger is made below.
json::Value fingerprint_for(const std::string& out) {
  WatchConfig config;
  config.watchDir = "/in";
  config.outputDir = out;
  return ledger::build_ledger_fingerprint(config);
}

// With its newline this is the whole content of a ledger that has no entries and no run.
std::string header(const json::Value& fp) { return ledger::write_ledger_header_json(fp) + "\n"; }

class LedgerTest : public ::testing::Test {
 protected:
  TempDir folder;
  json::Value fp = fingerprint_for("/out");
  std::filesystem::path file() const { return folder / kLedgerFileName; }
  // Reads the file anew at each call, so it shows the disk at that moment and not the ledger's
  // memory.
  std::string text() const { return test::read_file_text(file()); }
  // The long default keeps a failed write from being retried during a test; the tests about
  // retries pass their own interval.
  WatchLedger open(std::chrono::milliseconds retry = 30s) { return open_watch_ledger_in(folder.path(), fp, retry); }
};

TEST_F(LedgerTest, NoFileGivesAHeaderOnlyFile) {
  WatchLedger ledger = open();
  EXPECT_FALSE(ledger.reused);
  EXPECT_TRUE(ledger.append_handle.valid());
  EXPECT_EQ(text(), header(fp));
}

TEST_F(LedgerTest, DamagedAndForeignFilesStartAfresh) {
  const json::Value other = fingerprint_for("/elsewhere");
  const std::string line = R"({"p":"a.jpg","s":10,"m":5,"o":"/out/a.avif"})";
  std::string v2 = header(fp);
  // Swaps five characters for five, so the version is the only difference from a header that would
  // be accepted.
  v2.replace(v2.find("\"v\":1"), 5, "\"v\":2");
  // A different fingerprint, a different version, a first line that is not JSON, an empty file,
  // and stray bytes before a good header. Entries behind such a first line must not be loaded,
  // even where the line itself is well formed.
  for (const std::string& content : {header(other) + line + "\n", v2 + line + "\n", std::string("not json\n") + line,
                                     std::string(""), std::string("\xff\xfe") + header(fp) + line}) {
    test::write_file_text(file(), content);
    WatchLedger ledger = open();
    EXPECT_FALSE(ledger.reused) << content;
    EXPECT_TRUE(ledger.entries.empty());
    EXPECT_EQ(text(), header(fp)) << content;
  }
}

TEST_F(LedgerTest, ReusedFileLoadsGoodLinesAndCompacts) {
  // Only a.jpg and c.jpg survive. A carriage return and a blank line do no harm, while trailing
  // garbage, broken UTF-8 and a torn end each cost just their own line. A size of 0 is a
  // tombstone: it removes the earlier gone.jpg and keeps empty.jpg from loading.
  test::write_file_text(file(), header(fp) +
                                    "{\"p\":\"a.jpg\",\"s\":10,\"m\":5,\"o\":\"/out/a.avif\"}\r\n"
                                    "\n"
                                    "{\"p\":\"gone.jpg\",\"s\":10,\"m\":5}\n"
                                    "{\"run\":100}\n"
                                    "{\"p\":\"b.jpg\",\"s\":3,\"m\":1}{garbage\n"
                                    "{\"p\":\"caf\xc3\xa9\xff.jpg\",\"s\":3,\"m\":1}\n"  // cut mid-character
                                    "{\"p\":\"gone.jpg\",\"s\":0,\"m\":0}\n"
                                    "{\"run\":50}\n"
                                    "{\"p\":\"c.jpg\",\"s\":7,\"m\":-3,\"o\":null}\n"
                                    "{\"p\":\"empty.jpg\",\"s\":0,\"m\":9}\n"
                                    "{\"p\":\"d.jpg\",\"s\":4,\"m\":2,\"o\":\"/o");  // torn last line
  WatchLedger ledger = open();
  EXPECT_TRUE(ledger.reused);
  // The last run line wins, not the largest: 100 comes first, then 50.
  EXPECT_EQ(ledger.last_run, 50);
  ASSERT_EQ(ledger.entries.size(), 2u);
  EXPECT_EQ(*ledger.find("a.jpg"), (LedgerEntry{"/out/a.avif", 10, 5}));
  // A null output loads like a missing one, and a negative time is kept.
  EXPECT_EQ(*ledger.find("c.jpg"), (LedgerEntry{std::nullopt, 7, -3}));
  const std::string compacted = text();
  // Searching backwards from position 0 can only match at the start, so this is a prefix check:
  // the header, then the surviving run line.
  EXPECT_EQ(compacted.rfind(header(fp) + "{\"run\":50}\n", 0), 0u) << compacted;
  EXPECT_NE(compacted.find("{\"p\":\"a.jpg\",\"s\":10,\"m\":5,\"o\":\"/out/a.avif\"}\n"), std::string::npos);
  EXPECT_NE(compacted.find("{\"p\":\"c.jpg\",\"s\":7,\"m\":-3}\n"), std::string::npos);
  EXPECT_EQ(compacted.find("gone"), std::string::npos);
  EXPECT_EQ(compacted.find("empty"), std::string::npos);
}

TEST_F(LedgerTest, ChangesAppendOneLineEach) {
  WatchLedger ledger = open();
  record_ledger_entry(ledger, "a.jpg", 10, 5, std::filesystem::path("/out/a.avif"));
  record_ledger_entry(ledger, "a.jpg", 10, 5, std::filesystem::path("/out/a.avif"));  // no change: no line
  record_ledger_entry(ledger, "b.jpg", 3, 1, std::nullopt);
  // The byte e9 is not valid UTF-8 here, so the path is stored with the replacement character, ef
  // bf bd.
  record_ledger_entry(ledger, "raw", 3, 1, std::filesystem::path("/out/caf\xe9.avif"));
  remove_ledger_entry(ledger, "unknown.jpg");  // nothing
  remove_ledger_entry(ledger, "b.jpg");
  record_scheduled_run(ledger, 1234);
  record_ledger_entry(ledger, "empty.jpg", 0, 9, std::nullopt);  // seen empty: loads as a tombstone
  // Comparing the whole text also fixes the order of lines. b.jpg appears twice, because a removal
  // appends a tombstone and leaves the earlier line in place.
  EXPECT_EQ(text(), header(fp) +
                        "{\"p\":\"a.jpg\",\"s\":10,\"m\":5,\"o\":\"/out/a.avif\"}\n"
                        "{\"p\":\"b.jpg\",\"s\":3,\"m\":1}\n"
                        "{\"p\":\"raw\",\"s\":3,\"m\":1,\"o\":\"/out/caf\xef\xbf\xbd.avif\"}\n"
                        "{\"p\":\"b.jpg\",\"s\":0,\"m\":0}\n"
                        "{\"run\":1234}\n"
                        "{\"p\":\"empty.jpg\",\"s\":0,\"m\":9}\n");
  EXPECT_EQ(ledger.find("raw")->output, "/out/caf\xef\xbf\xbd.avif");  // the same in memory as on disk
  // Drops the first ledger, so what the second one knows comes from the file.
  ledger = WatchLedger{};
  WatchLedger again = open();
  EXPECT_TRUE(again.reused);
  // a.jpg and raw are left; b.jpg was removed and empty.jpg has size 0.
  EXPECT_EQ(again.entries.size(), 2u);
  EXPECT_EQ(again.find("empty.jpg"), nullptr);
  EXPECT_EQ(again.last_run, 1234);
}

TEST_F(LedgerTest, PruneAndForgetRewrite) {
  const std::filesystem::path kept = folder / "kept.avif";
  test::write_file_text(kept, "x");
  WatchLedger ledger = open();
  record_ledger_entry(ledger, "a.jpg", 1, 1, kept);
  record_ledger_entry(ledger, "b.jpg", 2, 2, folder / "missing.avif");
  record_ledger_entry(ledger, "c.jpg", 3, 3, std::nullopt);
  // The list names the keys that may stay. All three are in it, so b.jpg stays although its output
  // is missing.
  prune_ledger(ledger, {"a.jpg", "b.jpg", "c.jpg"});
  EXPECT_EQ(ledger.entries.size(), 3u);
  // Drops b.jpg, whose output does not exist, and c.jpg, which has none.
  forget_unconverted_entries(ledger);
  ASSERT_EQ(ledger.entries.size(), 1u);
  EXPECT_NE(ledger.find("a.jpg"), nullptr);
  EXPECT_EQ(text().find("b.jpg"), std::string::npos);
  // a.jpg is not in this list and goes. The file shrinks to its header, so pruning rewrites it and
  // appends no tombstones.
  prune_ledger(ledger, {"z.jpg"});
  EXPECT_TRUE(ledger.entries.empty());
  EXPECT_EQ(text(), header(fp));
}

TEST_F(LedgerTest, FailedWritesCatchUpAtTheNextChangeAndAtTheEnd) {
  FailingCalls calls;
  platform::ScopedFileCalls installed(calls);
  // With no interval to wait for, the next change after a failure may try again at once.
  WatchLedger ledger = open(0ms);
  record_ledger_entry(ledger, "a.jpg", 1, 1, std::filesystem::path("/out/a.avif"));
  calls.write_error = ENOSPC;
  record_ledger_entry(ledger, "b.jpg", 2, 2, std::filesystem::path("/out/b.avif"));  // append fails
  // The failed append gives up the handle, so a later change has to rewrite the file before it can
  // append again.
  EXPECT_FALSE(ledger.append_handle.valid());
  EXPECT_TRUE(ledger.failure_logged);
  record_ledger_entry(ledger, "c.jpg", 3, 3, std::filesystem::path("/out/c.avif"));  // rewrite fails too
  EXPECT_FALSE(ledger.append_handle.valid());
  EXPECT_EQ(ledger.entries.size(), 3u);  // memory keeps answering
  calls.write_error = 0;
  record_ledger_entry(ledger, "d.jpg", 4, 4, std::filesystem::path("/out/d.avif"));  // rewrite, then append
  EXPECT_TRUE(ledger.append_handle.valid());
  EXPECT_FALSE(ledger.failure_logged);
  // The rewrite is made from memory, which is how b.jpg and c.jpg get into the file although their
  // own writes failed.
  for (const char* key : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) EXPECT_NE(text().find(key), std::string::npos) << key;

  // A failure with no later change: the worker's end writes the file.
  calls.write_error = EIO;
  record_ledger_entry(ledger, "e.jpg", 5, 5, std::nullopt);
  calls.write_error = 0;
  EXPECT_EQ(text().find("e.jpg"), std::string::npos);
  finish_watch_ledger(ledger);
  EXPECT_NE(text().find("e.jpg"), std::string::npos);
  WatchLedger reread = open();
  EXPECT_EQ(reread.entries.size(), 5u);
}

TEST_F(LedgerTest, RetriesWaitForTheInterval) {
  FailingCalls calls;
  platform::ScopedFileCalls installed(calls);
  WatchLedger ledger = open(1h);
  calls.write_error = ENOSPC;
  record_ledger_entry(ledger, "a.jpg", 1, 1, std::nullopt);
  calls.write_error = 0;
  // Taken after the failed attempt and with the disk mended, so an unchanged count below can only
  // be due to the interval.
  const int writes = calls.writes;
  record_ledger_entry(ledger, "b.jpg", 2, 2, std::nullopt);
  EXPECT_EQ(calls.writes, writes);  // no rewrite within the hour
  EXPECT_FALSE(ledger.append_handle.valid());
}

TEST_F(LedgerTest, AnUnreadableFileIsKeptAndTheLedgerRunsFromMemory) {
  const std::string content = header(fp) + "{\"p\":\"a.jpg\",\"s\":10,\"m\":5}\n";
  test::write_file_text(file(), content);
  {
    // The block ends the ledger before the failing calls are taken out, and the real calls are
    // back when the file is read below.
    FailingCalls calls;
    platform::ScopedFileCalls installed(calls);
    calls.read_error = EIO;
    WatchLedger ledger = open();
    // Without a path there is nothing to write to, so the record and finish calls below cannot
    // replace content that could not be read.
    EXPECT_FALSE(ledger.path.has_value());
    EXPECT_FALSE(ledger.append_handle.valid());
    record_ledger_entry(ledger, "b.jpg", 1, 1, std::nullopt);
    finish_watch_ledger(ledger);
  }
  EXPECT_EQ(text(), content);
  // A folder in the ledger's place is a read error too, not a missing file.
  std::filesystem::remove(file());
  std::filesystem::create_directory(file());
  WatchLedger ledger = open();
  EXPECT_FALSE(ledger.path.has_value());
  EXPECT_TRUE(std::filesystem::is_directory(file()));
}

TEST_F(LedgerTest, SettingsFolderUnavailableMeansMemoryOnly) {
  test::write_file_text(folder / "blocker", "x");
  // The variable names a regular file, so no settings folder can be made beneath it.
  test::ScopedEnv xdg("XDG_CONFIG_HOME", (folder / "blocker").c_str());
  WatchLedger ledger = open_watch_ledger(fp);
  EXPECT_FALSE(ledger.path.has_value());
  record_ledger_entry(ledger, "a.jpg", 1, 1, std::nullopt);
  EXPECT_NE(ledger.find("a.jpg"), nullptr);
}

}  // namespace
}  // namespace korvane
