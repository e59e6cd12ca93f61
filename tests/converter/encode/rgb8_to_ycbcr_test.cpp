#include "converter/encode/rgb8_to_ycbcr.h"

#include <gtest/gtest.h>

#include <avif/avif.h>
#include <hwy/targets.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "encode_test_support.h"

namespace korvane {
namespace {

// Planes as stored: one byte per sample at depth 8, two above it.
struct Planes {
  unsigned depth = 8;
  std::vector<std::uint8_t> y, cb, cr, alpha;
};

struct Samples {
  std::vector<std::uint8_t> pixels;
  unsigned channels;
  std::uint32_t width;
  std::uint32_t height;
};

std::size_t sample_bytes(unsigned depth) { return depth == 8 ? 1 : 2; }

Planes empty_planes(const Samples& s, unsigned depth, bool alpha) {
  const std::size_t bytes = std::size_t{s.width} * s.height * sample_bytes(depth);
  Planes out{depth, std::vector<std::uint8_t>(bytes), std::vector<std::uint8_t>(bytes),
             std::vector<std::uint8_t>(bytes), std::vector<std::uint8_t>(alpha ? bytes : 0)};
  return out;
}

// What the AVIF library's own conversion makes of the samples (the reference).
Planes library_planes(const Samples& s, unsigned depth, bool ignore_alpha = false) {
  std::unique_ptr<avifImage, decltype(&avifImageDestroy)> image(
      avifImageCreate(s.width, s.height, depth, AVIF_PIXEL_FORMAT_YUV444), avifImageDestroy);
  image->yuvRange = AVIF_RANGE_FULL;
  image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
  image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image.get());
  rgb.depth = 8;
  rgb.format = s.channels == 4 ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  rgb.ignoreAlpha = ignore_alpha ? AVIF_TRUE : AVIF_FALSE;
  rgb.pixels = const_cast<std::uint8_t*>(s.pixels.data());
  rgb.rowBytes = s.width * s.channels;
  EXPECT_EQ(avifImageRGBToYUV(image.get(), &rgb), AVIF_RESULT_OK);
  Planes out = empty_planes(s, depth, image->alphaPlane != nullptr);
  const std::size_t row_bytes = std::size_t{s.width} * sample_bytes(depth);
  const auto copy = [&](const std::uint8_t* plane, std::uint32_t stride, std::vector<std::uint8_t>& to) {
    for (std::uint32_t y = 0; y < s.height; ++y) std::memcpy(&to[y * row_bytes], plane + std::size_t{y} * stride, row_bytes);
  };
  copy(image->yuvPlanes[AVIF_CHAN_Y], image->yuvRowBytes[AVIF_CHAN_Y], out.y);
  copy(image->yuvPlanes[AVIF_CHAN_U], image->yuvRowBytes[AVIF_CHAN_U], out.cb);
  copy(image->yuvPlanes[AVIF_CHAN_V], image->yuvRowBytes[AVIF_CHAN_V], out.cr);
  if (image->alphaPlane != nullptr) copy(image->alphaPlane, image->alphaRowBytes, out.alpha);
  return out;
}

Planes our_planes(const Samples& s, unsigned depth, bool with_alpha = true) {
  const bool alpha = with_alpha && s.channels == 4;
  Planes out = empty_planes(s, depth, alpha);
  const std::size_t row_bytes = std::size_t{s.width} * sample_bytes(depth);
  for (std::uint32_t row = 0; row < s.height; ++row) {
    const std::size_t at = row * row_bytes;
    rgb8_row_to_ycbcr(s.pixels.data() + std::size_t{row} * s.width * s.channels, s.channels, s.width, depth,
                      YcbcrRow{&out.y[at], &out.cb[at], &out.cr[at], alpha ? &out.alpha[at] : nullptr});
  }
  return out;
}

std::uint16_t sample_at(const std::vector<std::uint8_t>& plane, std::size_t i, unsigned depth) {
  if (depth == 8) return plane[i];
  std::uint16_t v;
  std::memcpy(&v, &plane[i * 2], 2);
  return v;
}

// The first difference of two planes, or "" when they are equal.
std::string first_difference(const char* name, const std::vector<std::uint8_t>& expected,
                             const std::vector<std::uint8_t>& actual, unsigned depth, const Samples& s) {
  if (expected == actual) return "";
  if (expected.size() != actual.size()) return std::string(name) + ": sizes differ";
  for (std::size_t i = 0; i * sample_bytes(depth) < expected.size(); ++i) {
    const std::uint16_t want = sample_at(expected, i, depth);
    const std::uint16_t got = sample_at(actual, i, depth);
    if (want != got) {
      const std::uint8_t* p = &s.pixels[i * s.channels];
      return std::string(name) + " of pixel " + std::to_string(i) + " (" + std::to_string(p[0]) + ", " +
             std::to_string(p[1]) + ", " + std::to_string(p[2]) + "): library " + std::to_string(want) +
             ", ours " + std::to_string(got);
    }
  }
  return "";
}

void expect_same_planes(const Planes& expected, const Planes& actual, const Samples& s, const std::string& what) {
  EXPECT_EQ(first_difference("Y", expected.y, actual.y, expected.depth, s), "") << what;
  EXPECT_EQ(first_difference("Cb", expected.cb, actual.cb, expected.depth, s), "") << what;
  EXPECT_EQ(first_difference("Cr", expected.cr, actual.cr, expected.depth, s), "") << what;
  EXPECT_EQ(first_difference("alpha", expected.alpha, actual.alpha, expected.depth, s), "") << what;
}

// `count` colours in rows whose width is no multiple of any vector length, so each row ends
// with a partial vector; colour i is i times `step` (odd, so the colours are all different
// while count <= 2^24), wrapped to 24 bits. The last row is filled up with the first colours.
Samples colours(std::uint32_t count, std::uint32_t step) {
  Samples s{{}, 3, 4099, (count + 4098) / 4099};
  s.pixels.resize(std::size_t{s.width} * s.height * 3);
  for (std::size_t i = 0; i < std::size_t{s.width} * s.height; ++i) {
    const auto colour = static_cast<std::uint32_t>((i % count) * step) & 0xFFFFFF;
    s.pixels[i * 3] = static_cast<std::uint8_t>(colour >> 16);
    s.pixels[i * 3 + 1] = static_cast<std::uint8_t>(colour >> 8);
    s.pixels[i * 3 + 2] = static_cast<std::uint8_t>(colour);
  }
  return s;
}

// Restores the processor's own choice of SIMD target when the test ends.
struct TargetMock {
  ~TargetMock() { hwy::SetSupportedTargetsForTest(0); }
};

TEST(Rgb8ToYcbcr, EveryColourMatchesTheLibrary) {
  const Samples all = colours(1u << 24, 1);
  expect_same_planes(library_planes(all, 8), our_planes(all, 8), all, "depth 8");
}

TEST(Rgb8ToYcbcr, EveryTargetAndDepthMatchesTheLibraryOnAMillionColours) {
  const Samples sample = colours(1u << 20, 0x9E3779B1u);
  const std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  TargetMock mock;
  for (const unsigned depth : {8u, 10u, 12u}) {
    const Planes expected = library_planes(sample, depth);
    for (const std::int64_t target : targets) {
      hwy::SetSupportedTargetsForTest(target);
      expect_same_planes(expected, our_planes(sample, depth), sample,
                         std::string(hwy::TargetName(target)) + " at depth " + std::to_string(depth));
    }
  }
}

TEST(Rgb8ToYcbcr, RgbaPhotoWithEveryAlphaMatchesTheLibrary) {
  // A real photograph's colours with a soft transparent edge, at both depths; its alpha
  // takes every value from 0 to 255.
  const Picture photo = test::fixture_picture("avif-planes-alpha.pam");
  ASSERT_EQ(photo.kind(), PixelKind::Rgba8);
  Samples s{{}, 4, photo.width(), photo.height()};
  for (std::uint32_t y = 0; y < photo.height(); ++y) {
    s.pixels.insert(s.pixels.end(), photo.row(y), photo.row(y) + std::size_t{photo.width()} * 4);
  }
  for (std::uint32_t a = 0; a < 256; ++a) s.pixels[a * 4 + 3] = static_cast<std::uint8_t>(a);
  for (const unsigned depth : {8u, 10u, 12u}) {
    const Planes expected = library_planes(s, depth);
    ASSERT_EQ(expected.alpha.size(), std::size_t{s.width} * s.height * sample_bytes(depth));
    expect_same_planes(expected, our_planes(s, depth), s, "depth " + std::to_string(depth));
  }
}

TEST(Rgb8ToYcbcr, OpaqueRgbaReadInPlaceMatchesTheLibraryIgnoringAlpha) {
  // An opaque Rgba8 picture is read as it is, without an alpha plane; the library's form of
  // that is RGBA samples with their alpha ignored. Its alpha bytes must change nothing.
  const Samples rgb = colours(1u << 20, 0x9E3779B1u);
  Samples rgba{{}, 4, rgb.width, rgb.height};
  rgba.pixels.resize(std::size_t{rgb.width} * rgb.height * 4);
  for (std::size_t i = 0; i < std::size_t{rgb.width} * rgb.height; ++i) {
    std::memcpy(&rgba.pixels[i * 4], &rgb.pixels[i * 3], 3);
    rgba.pixels[i * 4 + 3] = static_cast<std::uint8_t>(i * 37);
  }
  for (const unsigned depth : {8u, 10u}) {
    const Planes expected = library_planes(rgba, depth, true);
    ASSERT_TRUE(expected.alpha.empty());
    expect_same_planes(expected, our_planes(rgba, depth, false), rgba, "depth " + std::to_string(depth));
  }
}

}  // namespace
}  // namespace korvane
