/*
 * Checks two steps of AVIF decoding: turning and mirroring a picture as its header says, and
 * stretching samples held in the high bits of 16-bit words to the full range. Small pictures are
 * filled so that a pixel's value tells where it started; after the transform has run in place, the
 * value read at a destination names the source pixel that landed there. A larger picture is
 * compared with a formula, and the widening cases are worked out by hand.
 */
#include <gtest/gtest.h>

#include "converter/decode/avif/avif_header.h"
#include "converter/decode/avif/avif_samples.h"

namespace korvane {
namespace {

// A picture whose every sample names its pixel: x * 16 + y in the first channel, and the
// channel number in the others.
Picture numbered(PixelKind kind, std::uint32_t w, std::uint32_t h) {
  // The value can be taken apart again while y stays below 16, and 8-bit kinds also need x below
  // 16. For the 4 x 2 pictures used here the largest value is 3 * 16 + 1 = 49.
  Picture p(kind, w, h);
  const std::uint32_t ch = p.channels();
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (std::uint32_t c = 0; c < ch; ++c) {
        const std::uint32_t v = c == 0 ? x * 16 + y : c;
        const std::size_t i = (std::size_t{y} * w + x) * ch + c;
        if (bytes_per_sample(kind) == 1) p.u8()[i] = static_cast<std::uint8_t>(v);
        // Multiplying by 257 repeats the byte in both halves of the word: 49 becomes 12593, and
        // dividing by 257 gives 49 back exactly.
        if (bytes_per_sample(kind) == 2) p.u16()[i] = static_cast<std::uint16_t>(v * 257);
        if (bytes_per_sample(kind) == 4) p.f32()[i] = static_cast<float>(v);
      }
    }
  }
  return p;
}

// The source coordinates of the destination pixel, read from the first channel.
std::pair<std::uint32_t, std::uint32_t> source_of(const Picture& p, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * p.width() + x) * p.channels();
  std::uint32_t v = 0;
  if (bytes_per_sample(p.kind()) == 1) v = p.u8()[i];
  if (bytes_per_sample(p.kind()) == 2) v = p.u16()[i] / 257;
  if (bytes_per_sample(p.kind()) == 4) v = static_cast<std::uint32_t>(p.f32()[i]);
  return {v / 16, v % 16};
}

// The rotation counts quarter turns anticlockwise. Axis 0 swaps top and bottom, axis 1 left and
// right.
AvifHeaderInfo transform(std::uint8_t rotation, bool mirror = false, std::uint8_t axis = 0) {
  AvifHeaderInfo h;
  h.width = 4;
  h.height = 2;
  h.rotation = rotation;
  h.hasMirror = mirror;
  h.mirrorAxis = axis;
  return h;
}

struct Move {
  const char* name;
  AvifHeaderInfo header;
  std::uint32_t w, h;
  // Where source pixels (0,0) and (3,0) of the 4 x 2 picture land.
  std::pair<std::uint32_t, std::uint32_t> origin_at, top_right_at;
  friend void PrintTo(const Move& m, std::ostream* os) { *os << m.name; }
};

class AvifTransform : public ::testing::TestWithParam<Move> {};

TEST_P(AvifTransform, MovesPixelsOfEveryKind) {
  const Move& m = GetParam();
  for (const PixelKind kind : {PixelKind::L8, PixelKind::La8, PixelKind::Rgb8, PixelKind::Rgba8, PixelKind::L16,
                               PixelKind::La16, PixelKind::Rgb16, PixelKind::Rgba16, PixelKind::Rgb32F,
                               PixelKind::Rgba32F}) {
    SCOPED_TRACE(pixel_kind_name(kind));
    Picture p = numbered(kind, 4, 2);
    apply_avif_transform(p, m.header);
    ASSERT_EQ(p.kind(), kind);
    // The size has to be right before source_of may index the samples with it, so a mismatch ends
    // the test here.
    ASSERT_EQ(p.width(), m.w);
    ASSERT_EQ(p.height(), m.h);
    EXPECT_EQ(source_of(p, m.origin_at.first, m.origin_at.second), std::make_pair(0u, 0u));
    EXPECT_EQ(source_of(p, m.top_right_at.first, m.top_right_at.second), std::make_pair(3u, 0u));
    // Other channels travel with their pixel.
    if (p.channels() > 1) {
      // Channel 1 of the last pixel, where 1 was stored whatever the pixel. For RGBA that is index
      // 7 * 4 + 1 = 29.
      const std::size_t last = (std::size_t{p.width()} * p.height() - 1) * p.channels() + 1;
      float second = 0;
      if (bytes_per_sample(kind) == 1) second = p.u8()[last];
      if (bytes_per_sample(kind) == 2) second = p.u16()[last] / 257.0f;
      if (bytes_per_sample(kind) == 4) second = p.f32()[last];
      EXPECT_EQ(second, 1.0f);
    }
  }
}

// An anticlockwise turn sends (x, y) to (y, 3 - x), so the origin lands at (0, 3). TurnThenMirror
// pins the order: mirroring the turned, 2 wide picture moves the origin on to (1, 3), while
// mirroring first would have left it at (0, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, AvifTransform,
    ::testing::Values(Move{"None", transform(0), 4, 2, {0, 0}, {3, 0}},
                      Move{"QuarterAnticlockwise", transform(1), 2, 4, {0, 3}, {0, 0}},
                      Move{"Half", transform(2), 4, 2, {3, 1}, {0, 1}},
                      Move{"QuarterClockwise", transform(3), 2, 4, {1, 0}, {1, 3}},
                      Move{"MirrorTopBottom", transform(0, true, 0), 4, 2, {0, 1}, {3, 1}},
                      Move{"MirrorLeftRight", transform(0, true, 1), 4, 2, {3, 0}, {0, 0}},
                      Move{"TurnThenMirror", transform(1, true, 1), 2, 4, {1, 3}, {1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AvifTransform, LargerPictureSpanningSeveralBlocks) {
  // 200 x 70 crosses the 64-pixel blocks of the quarter turns.
  Picture p(PixelKind::L16, 200, 70);
  for (std::uint32_t y = 0; y < 70; ++y)
    for (std::uint32_t x = 0; x < 200; ++x) p.u16()[y * 200 + x] = static_cast<std::uint16_t>(y * 200 + x);
  // Clockwise, destination (x, y) comes from source (y, 69 - x), so the top left pixel must hold
  // 69 * 200 = 13800.
  apply_avif_transform(p, transform(3));
  ASSERT_EQ(p.width(), 70u);
  for (std::uint32_t y = 0; y < 200; ++y)
    for (std::uint32_t x = 0; x < 70; ++x)
      ASSERT_EQ(p.u16()[y * 70 + x], (69 - x) * 200 + y) << x << "," << y;
}

TEST(AvifSamples, WidensTenAndTwelveBitSamples) {
  // The top bits are repeated in the freed low ones: 512 << 6 is 32768, plus 512 >> 4 = 32, and
  // 1023 reaches 65535.
  std::vector<std::uint16_t> ten{512u << 6, 1023u << 6, 0};
  EXPECT_EQ(widen_avif_samples(ten), 10);
  EXPECT_EQ(ten, (std::vector<std::uint16_t>{32768 | 32, 65535, 0}));

  std::vector<std::uint16_t> twelve{4095u << 4, 1u << 4};
  EXPECT_EQ(widen_avif_samples(twelve), 12);
  EXPECT_EQ(twelve, (std::vector<std::uint16_t>{65535, 16}));

  // The low bits of 3 are in use, so these are not shifted samples: no depth is returned and the
  // values stay untouched.
  std::vector<std::uint16_t> full{65535, 3};
  EXPECT_FALSE(widen_avif_samples(full));
  EXPECT_EQ(full, (std::vector<std::uint16_t>{65535, 3}));

  std::vector<std::uint16_t> none;
  EXPECT_EQ(widen_avif_samples(none), 10);
}

}  // namespace
}  // namespace korvane
