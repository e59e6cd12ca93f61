// The cache's capacity rule, and many threads asking at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "converter/info/image_info_cache.h"
#include "converter/info/read_image_info.h"
#include "info_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(ImageInfoCache, AFullCacheIsEmptiedBeforeTheNextNewEntry) {
  test::clear_info_cache();
  // All entries share this stamp, so the first lookups are decided by path alone.
  const FileStamp stamp{1, 2, 3};
  {
    // The cache handle lives only in this inner block, so it is gone before clear_info_cache runs
    // again at the end.
    auto cache = lock_image_info_cache();
    for (std::size_t i = 0; i < kImageInfoCacheCapacity; ++i) {
      cache.insert("/f" + std::to_string(i), ImageInfo{}, stamp);
    }
    EXPECT_EQ(cache.table().size(), kImageInfoCacheCapacity);
    // The next entry finds the cache full: every entry goes, then the new one goes in.
    ImageInfo info;
    info.width = 7;
    cache.insert("/new", info, stamp);
    EXPECT_EQ(cache.table().size(), 1u);
    EXPECT_EQ(cache.find("/new", stamp)->width, 7u);
    EXPECT_FALSE(cache.find("/f0", stamp).has_value());
    // Each of these lookups changes one field of the stamp; a single difference must make a stored
    // path a miss.
    EXPECT_FALSE(cache.find("/new", FileStamp{1, 2, 4}).has_value());
    EXPECT_FALSE(cache.find("/new", FileStamp{1, 3, 3}).has_value());
    EXPECT_FALSE(cache.find("/new", FileStamp{0, 2, 3}).has_value());
  }
  test::clear_info_cache();
}

TEST(ImageInfoCache, ThirtyTwoThreadsAskingAtOnce) {
  test::clear_info_cache();
  test::TempDir dir;
  const char* names[] = {"jpeg-orient6.jpg", "png-rgba16.png", "webp-lossless-alpha.webp", "avif-12-irot1.avif",
                         "heif-alpha.heic", "gif.gif", "tiff-orient6.tif", "bmp.bmp"};
  std::vector<fs::path> files;
  std::vector<ImageInfo> expected;
  for (const char* name : names) {
    files.push_back(test::copy_fixture(name, dir.path()));
    // Read one at a time before any thread starts, these answers are the reference for the
    // concurrent reads.
    auto info = read_image_info(files.back());
    ASSERT_TRUE(info.ok());
    expected.push_back(info.value());
  }
  // Emptied again so that the threads begin with misses instead of the entries just stored.
  test::clear_info_cache();

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 32; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        // Threads start on different files and move on by one each round: thread 5 in round 10
        // reads file 15 % 8 = 7.
        const std::size_t i = static_cast<std::size_t>(t + round) % files.size();
        // Some threads keep invalidating entries, the rest read hits and misses.
        if (t % 8 == 0 && round % 10 == 0) {
          // Only the time changes and not the content, so the expected answer still holds. The
          // error_code form keeps a failure from throwing, as an exception leaving a thread would
          // end the program.
          std::error_code ec;
          fs::last_write_time(files[i], fs::file_time_type::clock::now(), ec);
        }
        const auto info = read_image_info(files[i]);
        if (!info.ok() || !(info.value() == expected[i])) ++mismatches;
      }
    });
  }
  // Joining makes the count final and keeps the captured locals alive for as long as the threads
  // use them.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  // A renewed stamp must replace the entry for its path; adding another would push the size past
  // the eight files.
  EXPECT_LE(test::info_cache_size(), files.size());
}

}  // namespace
}  // namespace korvane
