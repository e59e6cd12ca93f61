/*
 * Tests the full path from a source picture to a finished icon file: colours are taken to sRGB,
 * the picture is cropped square and scaled to each size, and the entries are packed as PNGs.
 * Results are checked by parsing the file again and decoding the entries with libpng, so pixels
 * are compared and not compressed bytes. Sources are flat fills or simple stripes, which makes the
 * expected values easy to work out. Cancellation and an oversized source must end in an error.
 */
#include "converter/output/icon_set.h"

#include <lcms2.h>
#include <png.h>

#include <cstring>

#include <gtest/gtest.h>

#include "output_test_util.h"
#include "support/lcms_profile_bytes.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

struct Entry {
  std::uint32_t width = 0, height = 0;
  Bytes rgba;
};

// The entries of an ICO file, each PNG decoded to RGBA.
std::vector<Entry> read_ico(const Bytes& ico) {
  // Trusts the header: the count is at byte 4, and each 16-byte record gives the data length at +8
  // and its offset at +12.
  std::vector<Entry> out;
  const std::uint32_t count = ico[4] | (ico[5] << 8);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t rec = 6 + 16 * i;
    const std::uint32_t size = u32_at(ico, rec + 8), offset = u32_at(ico, rec + 12);
    png_image image;
    // The simplified libpng interface needs a zeroed structure with its version set before reading
    // begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, ico.data() + offset, size)) << image.message;
    // Must come before the format is replaced below: here it still describes the stored PNG,
    // whereas asking for RGBA would add alpha to a file that has none.
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, PNG_FORMAT_FLAG_ALPHA);
    image.format = PNG_FORMAT_RGBA;
    // The buffer size depends on the requested format, so it is computed after that is set.
    Entry e{image.width, image.height, Bytes(PNG_IMAGE_SIZE(image))};
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, e.rgba.data(), 0, nullptr));
    EXPECT_EQ(ico[rec], image.width == 256 ? 0u : image.width);
    out.push_back(std::move(e));
  }
  return out;
}

// Sets every byte alike, so a 16-bit sample filled with 0x80 becomes 0x8080, which reduces to 0x80
// in 8 bits.
Picture filled(PixelKind kind, std::uint32_t w, std::uint32_t h, std::uint8_t value) {
  Picture p(kind, w, h);
  std::memset(p.data(), value, p.byte_size());
  return p;
}

Bytes linear_light_profile() {
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  // All three channels share one curve, so it is freed once, after the profile has been built from
  // it.
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(linear);
  return test::profile_bytes(profile);
}

const CancelCheck kNever = [] { return false; };

TEST(IconSet, EntriesInSizeOrderAsRgbaPng) {
  const Picture grey = filled(PixelKind::L16, 40, 30, 0x80);
  const std::uint32_t sizes[] = {16, 32, 48};
  // The source is 40 by 30, yet every entry must come out square.
  auto ico = render_icon_set(grey, {}, sizes, kNever);
  ASSERT_TRUE(ico.ok()) << error_user_text(ico.error());
  EXPECT_EQ(u32_at(*ico, 6 + 12), 54u);  // first entry right after three records
  const auto entries = read_ico(*ico);
  ASSERT_EQ(entries.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].width, sizes[i]);
    EXPECT_EQ(entries[i].height, sizes[i]);
    // Grey gains colour channels and opaque alpha; 16 bits are reduced to 8.
    EXPECT_EQ(entries[i].rgba[0], 0x80);
    EXPECT_EQ(entries[i].rgba[1], 0x80);
    EXPECT_EQ(entries[i].rgba[3], 255);
  }
}

TEST(IconSet, WidePicturesAreCroppedFromTheCentreAndSmallOnesEnlarged) {
  // Left and right quarters red, the middle half blue: the centre square is all blue.
  Picture wide(PixelKind::Rgb8, 1000, 500);
  for (std::uint32_t y = 0; y < 500; ++y) {
    for (std::uint32_t x = 0; x < 1000; ++x) {
      std::uint8_t* px = wide.row(y) + 3 * x;
      const bool middle = x >= 250 && x < 750;
      px[0] = middle ? 0 : 255;
      px[1] = 0;
      px[2] = middle ? 255 : 0;
    }
  }
  const std::uint32_t size64[] = {64};
  auto ico = render_icon_set(wide, {}, size64, kNever);
  ASSERT_TRUE(ico.ok());
  const auto entries = read_ico(*ico);
  ASSERT_EQ(entries.size(), 1u);
  for (const std::uint32_t x : {5u, 32u, 58u}) {  // the very edges blend across the old boundary
    // Row 32 of a 64-pixel-wide entry, four bytes per pixel. Squeezing the whole width instead of
    // cropping would leave red at x = 5 and 58.
    const std::uint8_t* px = entries[0].rgba.data() + 4 * (32 * 64 + x);
    EXPECT_LT(px[0], 8) << x;
    EXPECT_GT(px[2], 247) << x;
  }

  const std::uint32_t size256[] = {256};
  auto big = render_icon_set(filled(PixelKind::Rgba8, 10, 10, 200), {}, size256, kNever);
  ASSERT_TRUE(big.ok());
  EXPECT_EQ((*big)[6], 0u);  // 256 written as 0
  const auto enlarged = read_ico(*big);
  EXPECT_EQ(enlarged[0].width, 256u);
  EXPECT_EQ(enlarged[0].height, 256u);
}

TEST(IconSet, PanoramaBeyondTheSideLimitFails) {
  const std::uint32_t size256[] = {256};
  // A centre square of 10 by 10 would fit easily, so the failure shows that the long side counts
  // against the limit.
  auto result = render_icon_set(filled(PixelKind::Rgb8, 100000, 10, 1), {}, size256, kNever);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(error_user_text(result.error()).find("16384"), std::string::npos) << error_user_text(result.error());
}

TEST(IconSet, CancelledBetweenEntries) {
  int asked = 0;
  const CancelCheck cancel_at_fourth = [&] { return ++asked >= 4; };
  const std::uint32_t sizes[] = {16, 24, 32, 48, 64};
  auto result = render_icon_set(filled(PixelKind::Rgb8, 20, 20, 9), {}, sizes, cancel_at_fourth);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(is_cancellation_error(result.error()));
  // The fourth question gets the first yes, and the count staying at 4 shows that work stops there
  // although more sizes were requested.
  EXPECT_EQ(asked, 4);
}

TEST(IconSet, ColoursTakenToSrgbOnceOrLeftAlone) {
  const std::uint32_t sizes[] = {16};
  const Picture grey_rgb = filled(PixelKind::Rgb8, 16, 16, 128);
  // Linear-light values of 128 are about 188 in sRGB.
  auto converted = render_icon_set(grey_rgb, linear_light_profile(), sizes, kNever);
  ASSERT_TRUE(converted.ok());
  const int value = read_ico(*converted)[0].rgba[0];
  // A second conversion would lift 188 to about 223, so this range also proves that the colours
  // are converted just once.
  EXPECT_NEAR(value, 188, 2);
  // A profile the colour engine cannot use is dropped silently: the pixels stay.
  Bytes garbage(200, 0x41);
  auto kept = render_icon_set(grey_rgb, garbage, sizes, kNever);
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(read_ico(*kept)[0].rgba[0], 128);
}

}  // namespace
}  // namespace korvane
