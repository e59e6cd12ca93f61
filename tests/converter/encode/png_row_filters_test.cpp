#include "converter/encode/png_row_filters.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The filters as the PNG format states them, one byte at a time in int arithmetic.
std::uint8_t predictor(PngFilter filter, int a, int b, int c) {
  switch (filter) {
    case kPngNone: return 0;
    case kPngSub: return static_cast<std::uint8_t>(a);
    case kPngUp: return static_cast<std::uint8_t>(b);
    case kPngAverage: return static_cast<std::uint8_t>((a + b) / 2);
    case kPngPaeth: {
      const int p = a + b - c;
      const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
      return static_cast<std::uint8_t>(pb <= pc ? b : c);
    }
  }
  return 0;
}

constexpr PngFilter kFilters[] = {kPngNone, kPngSub, kPngUp, kPngAverage, kPngPaeth};

// A row and the row above it, each with the padding the filters expect: zeros before,
// noise after (the bytes past the end must count for nothing).
struct RowPair {
  Bytes row, prior;
  std::size_t length;
  std::size_t bpp;

  RowPair(std::size_t length_, std::size_t bpp_)
      : row(kPngRowPadding + length_ + kPngRowPadding, 0), prior(row.size(), 0), length(length_), bpp(bpp_) {
    for (std::size_t i = kPngRowPadding + length; i < row.size(); ++i) row[i] = prior[i] = static_cast<std::uint8_t>(i * 77 + 13);
  }
  std::uint8_t* x() { return row.data() + kPngRowPadding; }
  std::uint8_t* above() { return prior.data() + kPngRowPadding; }

  Bytes expected(PngFilter filter) {
    Bytes out(length);
    for (std::size_t i = 0; i < length; ++i) {
      const int a = i >= bpp ? x()[i - bpp] : 0;
      const int c = i >= bpp ? above()[i - bpp] : 0;
      out[i] = static_cast<std::uint8_t>(x()[i] - predictor(filter, a, above()[i], c));
    }
    return out;
  }
  Bytes ours(PngFilter filter) {
    Bytes out(length + kPngRowPadding);
    png_filter_row(filter, x(), above(), length, bpp, out.data());
    out.resize(length);
    return out;
  }
};

std::uint64_t magnitude_sum(const Bytes& bytes) {
  std::uint64_t sum = 0;
  for (const std::uint8_t v : bytes) sum += v < 128 ? v : 256 - v;
  return sum;
}

// Runs `check` once for every SIMD target this processor and build have, then restores
// the processor's own choice.
template <typename Check>
void on_every_target(Check&& check) {
  const std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (const std::int64_t target : targets) {
    SCOPED_TRACE(hwy::TargetName(target));
    hwy::SetSupportedTargetsForTest(target);
    check();
  }
  hwy::SetSupportedTargetsForTest(0);
}

TEST(PngRowFilters, EveryLeftAboveAndUpperLeftTriple) {
  // Pixels of 8 bytes in pairs: each byte of a pair's second pixel sees its own triple (the
  // byte of the first pixel, the bytes above both), so the 2^24 triples fill one row.
  constexpr std::size_t kTriples = std::size_t{1} << 24;
  RowPair rows(kTriples * 2, 8);
  for (std::size_t t = 0; t < kTriples; ++t) {
    const std::size_t at = t / 8 * 16 + t % 8;
    rows.x()[at] = static_cast<std::uint8_t>(t >> 16);         // left
    rows.above()[at + 8] = static_cast<std::uint8_t>(t >> 8);  // above
    rows.above()[at] = static_cast<std::uint8_t>(t);           // upper left
    rows.x()[at + 8] = static_cast<std::uint8_t>(t * 2654435761u >> 24);
  }
  const Bytes average = rows.expected(kPngAverage), paeth = rows.expected(kPngPaeth);
  on_every_target([&] {
    EXPECT_TRUE(rows.ours(kPngAverage) == average);
    EXPECT_TRUE(rows.ours(kPngPaeth) == paeth);
  });
}

TEST(PngRowFilters, RowsAndSumsOfEveryLengthAndPixelSize) {
  std::mt19937 random(20261218);
  on_every_target([&] {
    for (const std::size_t bpp : {1u, 2u, 3u, 4u, 6u, 8u}) {
      for (const std::size_t length : {1u, 2u, 3u, 7u, 8u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 129u, 1000u,
                                       7683u}) {
        if (length < bpp) continue;
        SCOPED_TRACE("bpp " + std::to_string(bpp) + ", length " + std::to_string(length));
        RowPair rows(length, bpp);
        // Noise, and runs where neighbours agree, for ties between the filters.
        for (std::size_t i = 0; i < length; ++i) {
          const bool run = (i / 24) % 3 == 0;
          rows.x()[i] = run ? 200 : static_cast<std::uint8_t>(random());
          rows.above()[i] = run ? 200 : static_cast<std::uint8_t>(random());
        }
        const std::array<std::uint64_t, 5> sums = png_filter_sums(rows.x(), rows.above(), length, bpp);
        for (const PngFilter filter : kFilters) {
          const Bytes expected = rows.expected(filter);
          EXPECT_TRUE(rows.ours(filter) == expected) << "filter " << int{filter};
          EXPECT_EQ(sums[filter], magnitude_sum(expected)) << "filter " << int{filter};
        }
      }
    }
  });
}

}  // namespace
}  // namespace korvane
