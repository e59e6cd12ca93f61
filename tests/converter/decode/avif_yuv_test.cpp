/*
 * Compares the YUV to RGBA conversion with a slow floating-point model of the same arithmetic.
 * Random planes are made at a given depth and chroma layout, handed to the converter as 8-bit or
 * 16-bit memory, and the resulting pixels are checked one by one against the model, once per SIMD
 * target. A separate test pins which pairs of layout and matrix are refused, and with what text.
 */
#include "converter/decode/avif/yuv_to_rgb.h"

#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <cmath>
#include <random>

namespace korvane {
namespace {

// Planes of random samples at one depth, with row padding as a decoder leaves it.
struct Planes {
  // Samples are kept in 16-bit words at 8-bit depth too; the test narrows them before the
  // converter sees them.
  std::vector<std::uint16_t> y, u, v, a;
  std::uint32_t w, h, cw, ch;
  std::size_t ys, cs;  // strides in samples
};

// The same seed gives the same planes, so a failing case can be repeated.
Planes random_planes(std::uint32_t w, std::uint32_t h, YuvLayout layout, int depth, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> sample(0, (1 << depth) - 1);
  Planes p;
  p.w = w;
  p.h = h;
  // Subsampled sizes round up so that an odd last column or row still has chroma: 37 x 5 in 4:2:0
  // gives 19 x 3.
  p.cw = layout == YuvLayout::Yuv444 ? w : (w + 1) / 2;
  p.ch = layout == YuvLayout::Yuv420 ? (h + 1) / 2 : h;
  p.ys = w + 5;
  p.cs = p.cw + 3;
  for (auto* plane : {&p.y, &p.a}) {
    plane->resize(p.ys * h);
    // The padding gets random samples as well, so code that steps by the width instead of the
    // stride reads wrong values.
    for (auto& s : *plane) s = static_cast<std::uint16_t>(sample(rng));
  }
  for (auto* plane : {&p.u, &p.v}) {
    plane->resize(p.cs * p.ch);
    for (auto& s : *plane) s = static_cast<std::uint16_t>(sample(rng));
  }
  return p;
}

// The same samples as 8-bit planes when the depth is 8.
std::vector<std::uint8_t> narrow(const std::vector<std::uint16_t>& v) { return {v.begin(), v.end()}; }

// The exact conversion in floating point: bilinear chroma with centred siting, clamped and
// rounded at the picture's depth.
int expected(const Planes& p, YuvLayout layout, int depth, std::uint8_t matrix, bool full, std::uint32_t x,
             std::uint32_t y, int channel) {
  const double max = (1 << depth) - 1;
  auto chroma = [&](const std::vector<std::uint16_t>& plane) {
    // Without chroma planes the neutral middle value is used, 128 at 8 bits, which makes both
    // colour differences zero.
    if (layout == YuvLayout::Yuv400) return double(1 << (depth - 1));
    if (layout == YuvLayout::Yuv444) return double(plane[y * p.cs + x]);
    const auto at = [&](std::uint32_t cx, std::uint32_t cy) { return double(plane[cy * p.cs + cx]); };
    const std::uint32_t cx = x / 2;
    // An odd column leans on the next chroma sample and an even one on the previous, held inside
    // the plane. Column 5 mixes samples 2 and 3, column 4 mixes 2 and 1, and column 0 uses sample
    // 0 twice.
    const std::uint32_t nx = (x & 1) ? std::min(cx + 1, p.cw - 1) : (cx == 0 ? 0 : cx - 1);
    std::uint32_t cy = y;
    std::uint32_t ny = y;
    if (layout == YuvLayout::Yuv420) {
      cy = y / 2;
      ny = (y & 1) ? std::min(cy + 1, p.ch - 1) : (cy == 0 ? 0 : cy - 1);
    }
    // The weights are 3/4 and 1/4 along both axes, multiplied out. In 4:2:2 the rows cy and ny are
    // equal, which leaves 12/16 and 4/16 across.
    return (9 * at(cx, cy) + 3 * at(nx, cy) + 3 * at(cx, ny) + at(nx, ny)) / 16;
  };
  // Limited range scales with the depth: at 10 bits luma starts at 64 and spans 876, and chroma
  // spans 896 around 512.
  const double off_y = full ? 0 : 16 << (depth - 8);
  const double range_y = full ? max : 219 << (depth - 8);
  const double range_c = full ? max : 224 << (depth - 8);
  const double half = 1 << (depth - 1);
  const double yn = (p.y[y * p.ys + x] - off_y) / range_y;
  double r = 0, g = 0, b = 0;
  // With the identity matrix the planes hold G, B and R directly, so the two chroma planes use the
  // luma offset and range rather than being centred on the middle value.
  if (matrix == 0) {
    g = yn;
    b = (chroma(p.u) - off_y) / range_y;
    r = (chroma(p.v) - off_y) / range_y;
  } else {
    const double un = (chroma(p.u) - half) / range_c;
    const double vn = (chroma(p.v) - half) / range_c;
    // Matrix 8 takes u as the green difference and v as the orange one, and needs no luma weights.
    if (matrix == 8) {
      g = yn + un;
      r = yn - un + vn;
      b = yn - un - vn;
    } else {
      // Codes other than 9 and 6, including 2 in the case table, use the weights 0.2126 and
      // 0.0722.
      const double kr = matrix == 9 ? 0.2627 : matrix == 6 ? 0.299 : 0.2126;
      const double kb = matrix == 9 ? 0.0593 : matrix == 6 ? 0.114 : 0.0722;
      const double kg = 1 - kr - kb;
      r = yn + 2 * (1 - kr) * vn;
      b = yn + 2 * (1 - kb) * un;
      // Green is what remains once red and blue are known, so that kr * r + kg * g + kb * b equals
      // yn again.
      g = yn - 2 * kb * (1 - kb) / kg * un - 2 * kr * (1 - kr) / kg * vn;
    }
  }
  const double v = channel == 0 ? r : channel == 1 ? g : b;
  return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * max));
}

struct Case {
  YuvLayout layout;
  int depth;
  std::uint8_t matrix;
  bool full;
  bool alpha;
};

// Odd sizes reach the picture's edges and the kernels' scalar tails; 37 pixels exceed every
// vector width. Every SIMD target this processor runs is tried, the plain one included.
void check_against_exact_conversion();

TEST(AvifYuv, MatchesTheExactConversionWithinOneStep) {
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    SCOPED_TRACE(hwy::TargetName(target));
    hwy::SetSupportedTargetsForTest(target);
    check_against_exact_conversion();
  }
  // Zero lifts the restriction for later tests. This line is reached after a failed assertion too,
  // because ASSERT leaves the helper and not this test.
  hwy::SetSupportedTargetsForTest(0);
}

void check_against_exact_conversion() {
  const Case cases[] = {
      {YuvLayout::Yuv420, 8, 6, true, false},  {YuvLayout::Yuv420, 8, 1, false, true},
      {YuvLayout::Yuv422, 8, 2, true, true},   {YuvLayout::Yuv444, 8, 9, false, false},
      {YuvLayout::Yuv400, 8, 6, true, true},   {YuvLayout::Yuv444, 8, 0, true, false},
      {YuvLayout::Yuv444, 8, 8, true, false},  {YuvLayout::Yuv420, 10, 6, true, true},
      {YuvLayout::Yuv420, 10, 9, false, false}, {YuvLayout::Yuv422, 12, 1, true, true},
      {YuvLayout::Yuv444, 12, 9, false, true}, {YuvLayout::Yuv400, 12, 1, false, false},
      {YuvLayout::Yuv444, 10, 0, false, true},
  };
  // Starting from 1 on each call gives every target the same samples, while the cases and sizes
  // within a call differ.
  unsigned seed = 1;
  for (const Case& c : cases) {
    for (const auto& [w, h] : {std::pair<std::uint32_t, std::uint32_t>{37, 5}, {1, 1}, {2, 3}}) {
      SCOPED_TRACE(::testing::Message() << yuv_layout_name(c.layout) << " depth " << c.depth << " matrix "
                                        << int(c.matrix) << (c.full ? " full " : " limited ") << w << "x" << h);
      const Planes p = random_planes(w, h, c.layout, c.depth, seed++);
      // These copies back the raw pointers set below, so they must live until the conversion has
      // run. For depths above 8 they are made but not used.
      const auto y8 = narrow(p.y), u8 = narrow(p.u), v8 = narrow(p.v), a8 = narrow(p.a);
      const bool wide = c.depth > 8;
      const std::size_t bytes = wide ? 2 : 1;
      YuvPicture yuv;
      yuv.width = w;
      yuv.height = h;
      yuv.depth = static_cast<std::uint8_t>(c.depth);
      yuv.layout = c.layout;
      yuv.matrix = c.matrix;
      yuv.fullRange = c.full;
      // Strides are passed in bytes: a 37 pixel row with its padding is 42 samples, which is 84
      // bytes at 10 bits.
      yuv.y = {wide ? static_cast<const void*>(p.y.data()) : y8.data(), static_cast<std::ptrdiff_t>(p.ys * bytes)};
      yuv.u = {wide ? static_cast<const void*>(p.u.data()) : u8.data(), static_cast<std::ptrdiff_t>(p.cs * bytes)};
      yuv.v = {wide ? static_cast<const void*>(p.v.data()) : v8.data(), static_cast<std::ptrdiff_t>(p.cs * bytes)};
      const YuvPlane alpha{wide ? static_cast<const void*>(p.a.data()) : a8.data(),
                           static_cast<std::ptrdiff_t>(p.ys * bytes)};
      Picture out(wide ? PixelKind::Rgba16 : PixelKind::Rgba8, w, h);
      ASSERT_FALSE(convert_yuv_to_rgba(yuv, c.alpha ? &alpha : nullptr, out));
      // Deep samples sit in the high bits of the 16-bit output, so 10-bit results are shifted by 6
      // and their low 6 bits must be zero.
      const int shift = wide ? 16 - c.depth : 0;
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
          const std::size_t i = (std::size_t{y} * w + x) * 4;
          for (int ch = 0; ch < 4; ++ch) {
            const int got = wide ? out.u16()[i + ch] : out.u8()[i + ch];
            ASSERT_EQ(got & ((1 << shift) - 1), 0);
            // Without an alpha plane the pixel must be opaque at the source depth, for example
            // 1023 at 10 bits.
            const int want = ch == 3 ? (c.alpha ? p.a[y * p.ys + x] : (1 << c.depth) - 1)
                                     : expected(p, c.layout, c.depth, c.matrix, c.full, x, y, ch);
            // Alpha is copied, so it must match exactly; colour may be one step off because of
            // rounding.
            ASSERT_NEAR(got >> shift, want, ch == 3 ? 0 : 1) << "pixel " << x << "," << y << " channel " << ch;
          }
        }
      }
    }
  }
}

TEST(AvifYuv, RefusesLayoutsAndMatricesWithoutAConversion) {
  EXPECT_EQ(yuv_conversion_refusal(YuvLayout::Yuv420, 0),
            "YUV layout on 'Identity' matrix must be 4:4:4, but it was 4:2:0");
  EXPECT_EQ(yuv_conversion_refusal(YuvLayout::Yuv400, 0),
            "YUV layout on 'Identity' matrix must be 4:4:4, but it was 4:0:0");
  EXPECT_EQ(yuv_conversion_refusal(YuvLayout::Yuv444, 10), "YUV layout 4:4:4 on matrix BT2020CL is not supported");
  EXPECT_EQ(yuv_conversion_refusal(YuvLayout::Yuv422, 14), "YUV layout 4:2:2 on matrix ICtCp is not supported");
  EXPECT_EQ(yuv_conversion_refusal(YuvLayout::Yuv420, 200), "YUV layout 4:2:0 on matrix Reserved is not supported");
  // An empty result means the pair is accepted. Identity is accepted below with 4:4:4, the layout
  // in which its planes need no upsampling.
  for (std::uint8_t m : {1, 2, 4, 5, 6, 7, 8, 9}) EXPECT_FALSE(yuv_conversion_refusal(YuvLayout::Yuv420, m));
  EXPECT_FALSE(yuv_conversion_refusal(YuvLayout::Yuv444, 0));
}

}  // namespace
}  // namespace korvane
