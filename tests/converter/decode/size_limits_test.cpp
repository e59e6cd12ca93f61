/*
 * Runs check_size_limits on one fixed size, 640 × 480, under different optional limits and
 * compares the answer with a table.
 */
#include <gtest/gtest.h>

#include "converter/decode/format_decoder.h"

namespace korvane {
namespace {

struct SizeLimitCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::optional<std::uint32_t> max_width;
  std::optional<std::uint32_t> max_height;
  bool refused;
};

class SizeLimits : public testing::TestWithParam<SizeLimitCase> {};

TEST_P(SizeLimits, RefusesOnlyASidePastItsLimit) {
  const SizeLimitCase& c = GetParam();
  // An absent limit leaves its side unchecked and an equal one passes: 640 against 640 is
  // accepted, 639 is refused.
  const auto error = check_size_limits(DecoderLimits{0, c.max_width, c.max_height}, 640, 480);
  ASSERT_EQ(error.has_value(), c.refused);
  if (error) {
    EXPECT_EQ(error->text, "Image size exceeds limit");
    EXPECT_TRUE(error->is_limit);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SizeLimits,
                         testing::Values(SizeLimitCase{"NoLimits", std::nullopt, std::nullopt, false},
                                         SizeLimitCase{"ExactlyAtBoth", 640, 480, false},
                                         SizeLimitCase{"WidthOneOver", 639, std::nullopt, true},
                                         SizeLimitCase{"HeightOneOver", std::nullopt, 479, true},
                                         SizeLimitCase{"WidthFitsHeightOver", 4000, 100, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
