/*
 * Checks how rows are split into bands and handed to callbacks that may run on several threads.
 * The callbacks count visits per row in atomics and record bands under a mutex; once the splitting
 * call has returned, the test thread reads both without a lock. for_each_row_band settles the
 * number of bands from the image size and the threads asked, while run_row_bands is given the
 * number.
 */
#include "converter/pixels/row_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace korvane {
namespace {

TEST(RowBands, EveryRowOnceInAtMostTheThreadsAsked) {
  struct Case {
    std::uint32_t rows, row_pixels;
    unsigned threads;
    std::size_t max_bands;
  };
  const Case cases[] = {
      {1000, 4000, 8, 8},   // large: one band per thread
      {1000, 4000, 0, 1},   // no thread asked: the caller alone
      {3, 100000, 32, 3},   // never more bands than rows
      {100, 100, 8, 1},     // too small to pay for a thread
      {7, 65536, 4, 4},     // uneven band heights
      {0, 100, 4, 0},       // nothing to do
  };
  for (const Case& c : cases) {
    std::vector<std::atomic<int>> visits(c.rows);
    std::mutex mutex;
    std::vector<std::thread::id> bands;
    for_each_row_band(c.rows, c.row_pixels, c.threads, [&](std::uint32_t first, std::uint32_t end) {
      for (std::uint32_t y = first; y < end; ++y) ++visits[y];
      // Guards the band list alone. The visit counters are atomic, so a row handed to two bands
      // shows up as a count of 2 and not as a data race.
      std::lock_guard lock(mutex);
      bands.push_back(std::this_thread::get_id());
    });
    for (std::uint32_t y = 0; y < c.rows; ++y) EXPECT_EQ(visits[y].load(), 1) << c.rows << " rows, row " << y;
    EXPECT_LE(bands.size(), c.max_bands) << c.rows << " rows";
    EXPECT_EQ(bands.empty(), c.rows == 0) << c.rows << " rows";
  }
}

TEST(RowBands, ExactBandCountIsKeptWithinTheRows) {
  struct Case {
    std::uint32_t rows, bands;
    std::size_t expected;
  };
  // For 5 rows, 32 bands are cut to 5 so that none is empty; 0 bands is raised to 1, and 0 rows
  // never reach the callback.
  const Case cases[] = {{1000, 6, 6}, {5, 32, 5}, {10, 0, 1}, {0, 4, 0}};
  for (const Case& c : cases) {
    std::vector<std::atomic<int>> visits(c.rows);
    std::mutex mutex;
    std::size_t bands = 0;
    run_row_bands(c.rows, c.bands, [&](std::uint32_t first, std::uint32_t end) {
      EXPECT_LT(first, end);
      for (std::uint32_t y = first; y < end; ++y) ++visits[y];
      std::lock_guard lock(mutex);
      ++bands;
    });
    for (std::uint32_t y = 0; y < c.rows; ++y) EXPECT_EQ(visits[y].load(), 1) << c.rows << " rows, row " << y;
    EXPECT_EQ(bands, c.expected) << c.rows << " rows, " << c.bands << " bands";
  }
}

TEST(RowBands, AFaultInABandReachesTheCallerAfterAllBandsEnd) {
  std::atomic<int> finished{0};
  EXPECT_THROW(for_each_row_band(1000, 4000, 4,
                                 [&](std::uint32_t first, std::uint32_t) {
                                   if (first == 0) throw std::runtime_error("band failed");
                                   ++finished;
                                 }),
               std::runtime_error);
  // Four bands are expected: the one starting at row 0 throws and the other 3 finish. The count is
  // reliable here only if the exception is held back until they have ended.
  EXPECT_EQ(finished.load(), 3);
}

}  // namespace
}  // namespace korvane
