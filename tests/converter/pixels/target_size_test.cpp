/*
 * Runs a table of source sizes, resize modes and flags through compute_target_size and compares
 * either the resulting size or the user-facing error text. The rows fix the rounding, the minimum
 * of 1 pixel, the limit of 16384 pixels per side and the order of checks: a mode's own numbers are
 * validated even when the source has no pixels. A separate test calls validate_resize_mode
 * directly, without a source size.
 */
#include "converter/pixels/size/target_size.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "converter/errors/app_error.h"

namespace korvane {
namespace {

struct SizeCase {
  const char* name;
  std::uint32_t w, h;
  ResizeMode mode;
  // With lock, exact keeps the proportions: 600x400 into 300x300 gives 300x200, and without it
  // 300x300. prevent stops enlargement, except for unlocked exact, where 100x100 still becomes
  // 1000x1000.
  bool lock, prevent;
  TargetSize want;                // used when error is empty
  std::string error = {};
};

// Expected value when nothing is cropped: scaled size and final size are equal and the crop flag
// is false. A crop needs two different pairs, as when 4000x3000 covers 1080x1080: scaled to
// 1440x1080, then cut to 1080x1080.
TargetSize same(std::uint32_t w, std::uint32_t h) { return {w, h, w, h, false}; }

// Halves round up and a zero side becomes 1: 333 * 0.5 = 166.5 gives 167, and 1 * 10 / 1000 rounds
// to 0, then becomes 1. Cover scales by the larger ratio, so 1000x999 into 500x500 uses 500/999
// and the width of about 500.5 becomes 501. When it may not enlarge, 800x600 is cropped to
// 600x600, keeping the square shape of the box. A huge product saturates: 4000000000 * 40000000 is
// reported as 4294967295. The limit is for computed sizes; a 20000x10000 source without a resize
// passes.
const SizeCase kCases[] = {
    {"percentage 50 of 3x3 rounds half up", 3, 3, ResizeMode::percentage(50), true, true, same(2, 2)},
    {"percentage 50 of 1x1 stays 1x1", 1, 1, ResizeMode::percentage(50), true, true, same(1, 1)},
    {"percentage 1 of 10x10 raises 0 to 1", 10, 10, ResizeMode::percentage(1), true, true, same(1, 1)},
    {"percentage 200 without upscaling keeps", 100, 50, ResizeMode::percentage(200), true, true, same(100, 50)},
    {"percentage 200 with upscaling", 100, 50, ResizeMode::percentage(200), true, false, same(200, 100)},
    {"percentage 1000 grows past the limit", 2000, 1000, ResizeMode::percentage(1000), true, false, {},
     "The requested size would produce a 20000\u00d710000 image; the largest supported output is 16384 pixels per side"},
    {"a source past the limit keeps its size", 20000, 10000, ResizeMode::none(), true, true, same(20000, 10000)},
    {"exact locked fits within", 600, 400, ResizeMode::exact(300, 300), true, true, same(300, 200)},
    {"exact unlocked stretches", 600, 400, ResizeMode::exact(300, 300), false, true, same(300, 300)},
    {"exact unlocked ignores no-upscale", 100, 100, ResizeMode::exact(1000, 1000), false, true, same(1000, 1000)},
    {"fitWithin shrinks", 4000, 3000, ResizeMode::fit_within(1920, 1080), true, true, same(1440, 1080)},
    {"fitWithin without upscaling keeps", 800, 600, ResizeMode::fit_within(1920, 1080), true, true, same(800, 600)},
    {"fitWithin enlarges to touch the box", 800, 600, ResizeMode::fit_within(1920, 1080), true, false, same(1440, 1080)},
    {"width rounds half up", 1000, 333, ResizeMode::width(500), true, true, same(500, 167)},
    {"width without upscaling keeps", 100, 50, ResizeMode::width(200), true, true, same(100, 50)},
    {"height scales the width", 1000, 500, ResizeMode::height(250), true, true, same(500, 250)},
    {"height raises a zero width to 1", 1, 1000, ResizeMode::height(10), true, true, same(1, 10)},
    {"cover shrinks then crops", 4000, 3000, ResizeMode::cover(1080, 1080), true, true, {1440, 1080, 1080, 1080, true}},
    {"cover of the box's own size", 1080, 1080, ResizeMode::cover(1080, 1080), true, true, {1080, 1080, 1080, 1080, false}},
    {"cover without upscaling only crops", 800, 600, ResizeMode::cover(1080, 1080), true, true, {800, 600, 600, 600, true}},
    {"cover with upscaling enlarges", 800, 600, ResizeMode::cover(1080, 1080), true, false, {1440, 1080, 1080, 1080, true}},
    {"cover product rounding short of the box", 1000, 999, ResizeMode::cover(500, 500), true, true, {501, 500, 500, 500, true}},
    {"zero width source keeps whatever the mode", 0, 50, ResizeMode::cover(100, 100), true, false, same(0, 50)},
    {"zero height source keeps", 50, 0, ResizeMode::percentage(300), true, false, same(50, 0)},
    {"exact width 0 is refused", 100, 100, ResizeMode::exact(0, 10), true, true, {},
     "Invalid resize width: 0 (must be between 1 and 16384 pixels)"},
    {"fitWithin maxHeight 16385 is refused", 100, 100, ResizeMode::fit_within(100, 16385), true, true, {},
     "Invalid resize maximum height: 16385 (must be between 1 and 16384 pixels)"},
    {"percentage 0 is refused", 100, 100, ResizeMode::percentage(0), true, true, {},
     "Invalid resize percentage: 0 (must be at least 1)"},
    {"zero source is still validated", 0, 0, ResizeMode::cover(5, 0), true, true, {},
     "Invalid resize height: 0 (must be between 1 and 16384 pixels)"},
    {"height mode names its member", 10, 10, ResizeMode::height(20000), true, true, {},
     "Invalid resize height: 20000 (must be between 1 and 16384 pixels)"},
    {"huge percentage saturates and is refused", 4000000000u, 1, ResizeMode::percentage(4000000000u), true, false, {},
     "The requested size would produce a 4294967295\u00d740000000 image; the largest supported output is 16384 pixels per side"},
    {"width mode growing the height past the limit", 10, 20000, ResizeMode::width(16384), true, false, {},
     "The requested size would produce a 16384\u00d732768000 image; the largest supported output is 16384 pixels per side"},
};

class TargetSizeTable : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TargetSizeTable, GivesTheSizeOrTheText) {
  const SizeCase& c = GetParam();
  auto got = compute_target_size(c.w, c.h, c.mode, c.lock, c.prevent);
  if (c.error.empty()) {
    // A failed ASSERT leaves the test body, so value() is not read from a result that holds an
    // error. The streamed message is evaluated only on failure.
    ASSERT_TRUE(got.ok()) << error_user_text(got.error());
    EXPECT_EQ(got.value(), c.want);
  } else {
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(error_user_text(got.error()), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetSizeTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name and requires names to be unique. Other characters turn
                           // into underscores, so two case names that differ only in punctuation
                           // would collide.
                           std::string n;
                           // The cast matters because std::isalnum is undefined for negative
                           // values other than EOF, which a plain char may hold.
                           for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

TEST(ValidateResizeMode, ChecksTheFirstMemberFirst) {
  // Both members are out of range, so the text shows which one is checked first.
  auto r = validate_resize_mode(ResizeMode::fit_within(0, 0));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(error_user_text(r.error()), "Invalid resize maximum width: 0 (must be between 1 and 16384 pixels)");
  // No upper bound applies to the percentage itself; the size limit acts later, on the computed
  // result, as in the table's 1000 percent row.
  EXPECT_TRUE(validate_resize_mode(ResizeMode::percentage(100000)).ok());
  EXPECT_TRUE(validate_resize_mode(ResizeMode::none()).ok());
}

}  // namespace
}  // namespace korvane
