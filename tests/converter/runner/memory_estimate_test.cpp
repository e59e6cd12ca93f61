/*
 * Compares memory estimates with sums written out by hand: target pixels times a per-format
 * factor, source pixels times 10 for batch jobs, and a fixed 16 MiB.
 */
#include "converter/runner/memory_estimate.h"

#include <limits>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr std::uint64_t kMiB16 = 16777216;

TEST(MemoryEstimate, BatchJobs) {
  struct Case {
    const char* name;
    std::optional<EstimateFacts> facts;
    OutputFormat format;
    std::uint64_t bytes;
  };
  // Unreadable inputs count as 24,000,000 pixels: for AVIF 24,000,000 * 40 + 240,000,000 +
  // 16,777,216 = 1,216,777,216. In the saturating case the product of the sides still fits 64
  // bits, but the factor 40 overflows it.
  const Case cases[] = {
      {"unreadable avif", std::nullopt, OutputFormat::Avif, 1216777216},
      {"unreadable jpg", std::nullopt, OutputFormat::Jpg, 24000000ull * 6 + 240000000 + kMiB16},
      {"no resize webp", EstimateFacts{4000, 3000, 8, std::nullopt}, OutputFormat::Webp,
       12000000ull * 12 + 12000000ull * 10 + kMiB16},
      {"halved png", EstimateFacts{4000, 3000, 8, std::pair{2000u, 1500u}}, OutputFormat::Png,
       3000000ull * 10 + 12000000ull * 10 + kMiB16},
      // Deep samples double the source term only, after the target was taken.
      {"16-bit without resize", EstimateFacts{1000, 1000, 16, std::nullopt}, OutputFormat::Avif,
       1000000ull * 40 + 2000000ull * 10 + kMiB16},
      {"saturates", EstimateFacts{0xFFFFFFFF, 0xFFFFFFFF, 16, std::nullopt}, OutputFormat::Avif,
       std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(batch_memory_estimate(c.facts, c.format), c.bytes) << c.name;
}

TEST(MemoryEstimate, MultiSizeJobsHaveNoSourceTerm) {
  // The second term takes half the pixels, rounded down: 1001 / 2 gives 500.
  EXPECT_EQ(multisize_memory_estimate(1001, OutputFormat::Jpg), 1001ull * 6 + 500ull * 10 + kMiB16);
  EXPECT_EQ(multisize_memory_estimate(std::numeric_limits<std::uint64_t>::max(), OutputFormat::Webp),
            std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace korvane
