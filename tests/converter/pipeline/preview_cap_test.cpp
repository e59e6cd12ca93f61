/*
 * Checks the size a preview is scaled down to, with one table row for each case. The longer side
 * becomes the cap and the other side follows in proportion, rounded to the nearest pixel but at
 * least 1.
 */
#include "converter/pipeline/preview_cap.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvane {
namespace {

struct Case {
  std::uint32_t width, height, max_dim;
  // Empty when the picture already fits within max_dim and needs no scaling.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> expected;
};

class PreviewCap : public testing::TestWithParam<Case> {};

TEST_P(PreviewCap, ScalesTheLongerSideToTheCap) {
  const Case& c = GetParam();
  const std::optional<PictureSize> size = preview_cap_size(c.width, c.height, c.max_dim);
  // Stops here on a mismatch, so that expected surely holds a value when it is read below.
  ASSERT_EQ(size.has_value(), c.expected.has_value());
  if (size) {
    EXPECT_EQ(size->width, c.expected->first);
    EXPECT_EQ(size->height, c.expected->second);
  }
}

// For 6000x4000 the height is 4000 * 2048 / 6000 = 1365.33, which rounds to 1365.
INSTANTIATE_TEST_SUITE_P(Sizes, PreviewCap,
                         testing::Values(Case{4000, 3000, 2048, std::pair{2048u, 1536u}},
                                         Case{3000, 4000, 2048, std::pair{1536u, 2048u}},
                                         Case{2048, 100, 2048, std::nullopt},  // equal to the cap
                                         Case{100, 50, 2048, std::nullopt},
                                         Case{5000, 1, 2048, std::pair{2048u, 1u}},  // never 0
                                         Case{6000, 4000, 2048, std::pair{2048u, 1365u}},
                                         Case{3, 1, 2, std::pair{2u, 1u}},  // 0.667 rounds to 1
                                         Case{5, 3, 2, std::pair{2u, 1u}}));  // 1.2 rounds down

}  // namespace
}  // namespace korvane
