/*
 * Compares the picture resampler with a slow double-precision reference, and checks cropping and
 * the combined resize mode. ref_taps turns a filter from ref_kernel into normalised weights for
 * one axis, ref_pixel combines two such axes with alpha weighting, and max_difference reports the
 * worst sample over a whole output. The convolution tests bound that difference by a tolerance for
 * the pixel kind. Nearest, copies, threads and crops are compared exactly instead, often with
 * sources whose samples encode their own coordinates. One test restricts the SIMD targets for the
 * whole process and has to lift that again at its end.
 */
#include "converter/pixels/resize/resize.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "converter/errors/app_error.h"
#include "pixel_test_support.h"

namespace korvane {
namespace {

using test::max_sample;
using test::photo_like_picture;
using test::sample_at;
using test::set_sample;

// --- a slow reference: the filters written out again, in double, tap by tap ---

double ref_kernel(ResizeAlgorithm a, double x) {
  // The filters are symmetric, so only the distance counts.
  x = std::fabs(x);
  switch (a) {
    case ResizeAlgorithm::Bilinear: return x < 1 ? 1 - x : 0;
    case ResizeAlgorithm::Bicubic:
      // Cubic convolution with parameter -0.5. Both pieces reach 0 at distance 1 and the outer one
      // again at 2, and between them it is negative: -0.0625 at 1.5. Those negative weights cause
      // overshoot at edges.
      if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
      if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
      return 0;
    // Lanczos with three lobes. Nearest would also end up here, so it must not be passed to the
    // reference.
    default: {
      if (x >= 3) return 0;
      // The ratio is 0/0 at the centre, where its limit is 1.
      auto sinc = [](double v) { return v == 0 ? 1.0 : std::sin(std::numbers::pi * v) / (std::numbers::pi * v); };
      return sinc(x) * sinc(x / 3);
    }
  }
}

double ref_support(ResizeAlgorithm a) {
  // The radius has to match the distance at which ref_kernel becomes 0; a smaller one would drop
  // taps that still carry weight.
  return a == ResizeAlgorithm::Bilinear ? 1 : (a == ResizeAlgorithm::Bicubic ? 2 : 3);
}

struct RefTaps {
  std::int64_t first = 0;
  std::vector<double> w;
};

// The source samples under output sample i: the filter stretched by the reduction factor,
// clipped at the edges, weights normalised.
RefTaps ref_taps(ResizeAlgorithm a, std::uint32_t in, std::uint32_t out, std::uint32_t i) {
  const double scale = static_cast<double>(in) / out;
  // When enlarging, the scale is below 1 and the filter keeps its natural width. When shrinking it
  // is stretched, so that all source samples under the output sample contribute.
  const double fs = std::max(1.0, scale);
  const double support = ref_support(a) * fs;
  // Samples sit at the middle of their pixels, hence the half. For bilinear 4 to 2 and i = 0, the
  // centre is 1 and the support 2, which gives taps 0 to 2 with raw weights 0.75, 0.75 and 0.25.
  const double centre = (i + 0.5) * scale;
  RefTaps t;
  t.first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(centre - support + 0.5)));
  const auto end = std::min<std::int64_t>(in, static_cast<std::int64_t>(std::floor(centre + support + 0.5)));
  double total = 0;
  for (std::int64_t j = t.first; j < end; ++j) total += t.w.emplace_back(ref_kernel(a, (j + 0.5 - centre) / fs));
  // Dividing by the sum keeps a flat area flat, also at the borders where part of the filter was
  // clipped. In the 4 to 2 example the sum is 1.75 and the weights become about 0.43, 0.43 and
  // 0.14.
  for (double& w : t.w) w /= total;
  return t;
}

// Resampled value of every channel of output pixel (x, y), colour weighted by alpha.
std::vector<double> ref_pixel(const Picture& src, std::uint32_t w, std::uint32_t h, ResizeAlgorithm a,
                              std::uint32_t x, std::uint32_t y) {
  const RefTaps tx = ref_taps(a, src.width(), w, x);
  const RefTaps ty = ref_taps(a, src.height(), h, y);
  const std::uint32_t ch = src.channels();
  const bool alpha = has_alpha(src.kind());
  const double m = max_sample(src.kind());
  std::vector<double> acc(ch, 0.0);
  for (std::size_t ky = 0; ky < ty.w.size(); ++ky) {
    for (std::size_t kx = 0; kx < tx.w.size(); ++kx) {
      const auto sx = static_cast<std::uint32_t>(tx.first + kx);
      const auto sy = static_cast<std::uint32_t>(ty.first + ky);
      // The filters are separable, so a source pixel's weight is the product of its column and row
      // weights.
      const double weight = tx.w[kx] * ty.w[ky];
      // Alpha as a fraction of full scale. Colour is multiplied by it before summing, while the
      // alpha channel itself is summed unweighted.
      const double a_s = alpha ? sample_at(src, sx, sy, ch - 1) / m : 1.0;
      for (std::uint32_t c = 0; c < ch; ++c) {
        const bool is_alpha = alpha && c == ch - 1;
        acc[c] += weight * sample_at(src, sx, sy, c) * (is_alpha ? 1.0 : a_s);
      }
    }
  }
  if (alpha) {
    const double alpha_sum = acc[ch - 1];
    const bool is_float = sample_type(src.kind()) == SampleType::F32;
    const bool visible = is_float ? alpha_sum > 0 : alpha_sum > 0.5;
    // Dividing by the summed alpha undoes the weighting. Take two equally weighted 8-bit pixels,
    // 200 with alpha 255 and 50 with alpha 0: the colour sum is 100 and the alpha 127.5, so 100 *
    // 255 / 127.5 gives back 200. Without visible alpha there is nothing to divide by and colour
    // becomes 0; for integer kinds that covers sums up to 0.5.
    for (std::uint32_t c = 0; c + 1 < ch; ++c) acc[c] = visible ? acc[c] * m / alpha_sum : 0.0;
    if (is_float) acc[ch - 1] = std::clamp(alpha_sum, 0.0, 1.0);
  }
  if (sample_type(src.kind()) != SampleType::F32) {
    // Bicubic and Lanczos can overshoot the integer range. Float colour is left alone, and only
    // float alpha is limited, just above.
    for (double& v : acc) v = std::clamp(v, 0.0, m);
  }
  return acc;
}

// Largest difference between the resampler and the reference over all samples.
double max_difference(const Picture& src, const Picture& got, ResizeAlgorithm a) {
  // The result is in the sample's own units: code values for integer kinds, fractions of 1.0 for
  // float. The reference is not rounded, so rounding alone can account for 0.5 in an integer kind.
  double worst = 0;
  for (std::uint32_t y = 0; y < got.height(); ++y) {
    for (std::uint32_t x = 0; x < got.width(); ++x) {
      const auto want = ref_pixel(src, got.width(), got.height(), a, x, y);
      for (std::uint32_t c = 0; c < got.channels(); ++c) {
        worst = std::max(worst, std::fabs(sample_at(got, x, y, c) - want[c]));
      }
    }
  }
  return worst;
}

const char* algorithm_name(ResizeAlgorithm a) {
  switch (a) {
    case ResizeAlgorithm::Nearest: return "nearest";
    case ResizeAlgorithm::Bilinear: return "bilinear";
    case ResizeAlgorithm::Bicubic: return "bicubic";
    case ResizeAlgorithm::Lanczos: return "lanczos";
  }
  return "";
}

struct Shape {
  // Source width and height, then those of the result.
  std::uint32_t sw, sh, dw, dh;
};

// Shrinking by whole and odd factors, enlarging, one axis only, and a one-pixel side.
const Shape kShapes[] = {{97, 61, 24, 15}, {50, 40, 17, 31}, {23, 17, 61, 45}, {64, 9, 64, 4}, {40, 30, 13, 30},
                         {1, 7, 5, 3}, {33, 1, 8, 1}};

// Nearest is left out because it is not a weighted sum; it has an exact test of its own.
const ResizeAlgorithm kConvolutions[] = {ResizeAlgorithm::Bilinear, ResizeAlgorithm::Bicubic, ResizeAlgorithm::Lanczos};

TEST(ResizeImage, EightBitKindsAreWithinOneCodeValueOfTheReference) {
  for (PixelKind kind : {PixelKind::L8, PixelKind::La8, PixelKind::Rgb8, PixelKind::Rgba8}) {
    for (const Shape& s : kShapes) {
      const Picture src = photo_like_picture(kind, s.sw, s.sh);
      for (ResizeAlgorithm a : kConvolutions) {
        auto got = resize_image(src, s.dw, s.dh, a);
        ASSERT_TRUE(got.ok());
        ASSERT_EQ(got->kind(), kind);
        // The size must be asserted before the comparison, since max_difference takes the output
        // size from the result and would otherwise accept a picture of the wrong dimensions.
        ASSERT_EQ(got->width(), s.dw);
        ASSERT_EQ(got->height(), s.dh);
        EXPECT_LE(max_difference(src, *got, a), 1.0)
            << pixel_kind_name(kind) << " " << algorithm_name(a) << " " << s.sw << "x" << s.sh << " -> " << s.dw
            << "x" << s.dh;
      }
    }
  }
}

// Every SIMD code path compiled in (and the plain fallback) that this processor can run.
TEST(ResizeImage, EveryInstructionSetGivesTheSameQuality) {
  // Four, two and three channels, at sizes that are not multiples of a usual vector width, so
  // leftover samples at row ends are covered as well.
  const Picture rgba = photo_like_picture(PixelKind::Rgba8, 53, 37);
  const Picture grey = photo_like_picture(PixelKind::La8, 53, 37);
  const Picture rgb = photo_like_picture(PixelKind::Rgb8, 53, 37);
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    // Limits Highway's dispatch to this single target, so the resize below runs that code path and
    // not the best one available.
    hwy::SetSupportedTargetsForTest(target);
    for (const Picture* src : {&rgba, &grey, &rgb}) {
      for (const auto& [w, h] : {std::pair{19u, 11u}, std::pair{71u, 50u}}) {
        auto got = resize_image(*src, w, h, ResizeAlgorithm::Lanczos);
        ASSERT_TRUE(got.ok());
        EXPECT_LE(max_difference(*src, *got, ResizeAlgorithm::Lanczos), 1.0)
            << hwy::TargetName(target) << " " << pixel_kind_name(src->kind());
      }
    }
  }
  // Zero lifts the restriction, and tests that run later get normal dispatch again.
  hwy::SetSupportedTargetsForTest(0);
}

TEST(ResizeImage, SixteenBitAndFloatKeepTheirKindAndTrackTheReference) {
  struct KindTolerance {
    PixelKind kind;
    double tolerance;
  };
  // Dividing by a small alpha magnifies float rounding; 16-bit colour under low alpha gets a
  // few code values of room.
  for (const auto& [kind, tolerance] : {KindTolerance{PixelKind::L16, 1.0}, KindTolerance{PixelKind::La16, 4.0},
                                        KindTolerance{PixelKind::Rgb16, 1.0}, KindTolerance{PixelKind::Rgba16, 4.0},
                                        KindTolerance{PixelKind::Rgb32F, 1e-5}, KindTolerance{PixelKind::Rgba32F, 1e-4}}) {
    // One shrink on both axes, one enlargement and one shape that changes the width alone.
    for (const Shape& s : {kShapes[0], kShapes[2], kShapes[4]}) {
      const Picture src = photo_like_picture(kind, s.sw, s.sh);
      for (ResizeAlgorithm a : kConvolutions) {
        auto got = resize_image(src, s.dw, s.dh, a);
        ASSERT_TRUE(got.ok());
        ASSERT_EQ(got->kind(), kind);
        EXPECT_LE(max_difference(src, *got, a), tolerance) << pixel_kind_name(kind) << " " << algorithm_name(a);
      }
    }
  }
}

TEST(ResizeImage, FloatSamplesOutsideZeroToOneAreNotClamped) {
  Picture src(PixelKind::Rgb32F, 8, 8);
  for (std::uint32_t i = 0; i < 8 * 8 * 3; ++i) src.f32()[i] = 3.5f;
  auto got = resize_image(src, 3, 3, ResizeAlgorithm::Lanczos);
  ASSERT_TRUE(got.ok());
  // The weights sum to 1, so a constant picture must keep its value. Clamping would show up as
  // 1.0.
  for (std::uint32_t i = 0; i < 3 * 3 * 3; ++i) EXPECT_NEAR(got->f32()[i], 3.5f, 1e-5);
}

// Opaque red beside fully transparent pixels whose hidden colour is green: no green may
// reach the opaque side, whatever the kind or filter.
TEST(ResizeImage, FullyTransparentPixelsLendNoColour) {
  for (PixelKind kind : {PixelKind::La8, PixelKind::Rgba8, PixelKind::La16, PixelKind::Rgba16, PixelKind::Rgba32F}) {
    const double m = max_sample(kind);
    Picture src(kind, 40, 20);
    const std::uint32_t ch = src.channels();
    for (std::uint32_t y = 0; y < 20; ++y) {
      for (std::uint32_t x = 0; x < 40; ++x) {
        const bool opaque = x < 20;
        if (ch == 4) {
          set_sample(src, x, y, 0, opaque ? m : 0);
          set_sample(src, x, y, 1, opaque ? 0 : m);
          set_sample(src, x, y, 2, 0);
        } else {
          set_sample(src, x, y, 0, opaque ? 0 : m);  // black beside hidden white
        }
        // Alpha is full on the left and zero on the right, with a hard edge at column 20 that the
        // filters have to straddle.
        set_sample(src, x, y, ch - 1, opaque ? m : 0);
      }
    }
    for (ResizeAlgorithm a : kConvolutions) {
      // Shrinking stretches the filter across the edge, while enlarging gives several output
      // columns close to it.
      for (const auto& [w, h] : {std::pair{13u, 7u}, std::pair{90u, 45u}}) {
        auto got = resize_image(src, w, h, a);
        ASSERT_TRUE(got.ok());
        for (std::uint32_t y = 0; y < h; ++y) {
          for (std::uint32_t x = 0; x < w; ++x) {
            // Where alpha came out as 0 the colour is invisible, so it is not checked.
            if (sample_at(*got, x, y, ch - 1) == 0) continue;
            // Green (or grey) stays 0 wherever anything is visible: ringing of the opaque side
            // alone cannot make it positive.
            EXPECT_EQ(sample_at(*got, x, y, ch == 4 ? 1 : 0), 0)
                << pixel_kind_name(kind) << " " << algorithm_name(a) << " at " << x << "," << y;
            // Stays clear of the edge: for a width of 13 it takes columns 0 to 5, for 90 columns 0
            // to 43. Red and alpha are summed with the same weights there, so their ratio gives
            // full red even where the sums ring. The tolerance equals one 8-bit step on the kind's
            // own scale.
            if (ch == 4 && x * 2 < w - 2) {
              EXPECT_NEAR(sample_at(*got, x, y, 0), m, m / 255) << pixel_kind_name(kind);
            }
          }
        }
      }
    }
  }
}

TEST(ResizeImage, NearestPicksTheSourcePixelUnderEachCentre) {
  Picture src(PixelKind::Rgb16, 5, 3);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 5; ++x)
      for (std::uint32_t c = 0; c < 3; ++c) set_sample(src, x, y, c, x * 1000 + y * 100 + c);
  // The sample value spells out its origin as column * 1000 + row * 100 + channel, so a wrong pick
  // shows which pixel was taken. The width shrinks while the height grows, covering both
  // directions in one call.
  auto got = resize_image(src, 2, 7, ResizeAlgorithm::Nearest);
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got->kind(), PixelKind::Rgb16);
  // Column centres 1.25 and 3.75 fall in columns 1 and 3; row centres (i + 0.5) * 3/7.
  const std::uint32_t rows[] = {0, 0, 1, 1, 1, 2, 2};
  for (std::uint32_t y = 0; y < 7; ++y) {
    EXPECT_EQ(sample_at(*got, 0, y, 2), 1000 + rows[y] * 100 + 2);
    EXPECT_EQ(sample_at(*got, 1, y, 0), 3000 + rows[y] * 100);
  }
}

TEST(ResizeImage, SameSizeGivesAnEqualCopyWhateverTheAlgorithm) {
  const Picture src = photo_like_picture(PixelKind::Rgba8, 17, 9);
  for (ResizeAlgorithm a : {ResizeAlgorithm::Nearest, ResizeAlgorithm::Bilinear, ResizeAlgorithm::Bicubic,
                            ResizeAlgorithm::Lanczos}) {
    auto got = resize_image(src, 17, 9, a);
    ASSERT_TRUE(got.ok());
    // Equal sizes must still give a picture with its own buffer, not a view of the source.
    EXPECT_NE(got->data(), src.data());
    EXPECT_EQ(got->bytes(), src.bytes());
  }
}

TEST(ResizeImage, EmptyTargetIsRefused) {
  const Picture src = photo_like_picture(PixelKind::Rgb8, 4, 4);
  auto got = resize_image(src, 0, 10, ResizeAlgorithm::Lanczos);
  ASSERT_FALSE(got.ok());
  // One zero side is enough for refusal, and the message reports both sides as requested.
  EXPECT_EQ(error_user_text(got.error()), "Cannot resize to an empty (0\u00d710) image");
}

TEST(ResizeImage, AbsurdTargetIsRefusedNotAllocated) {
  const Picture src = photo_like_picture(PixelKind::Rgba16, 4, 4);
  // At four 16-bit channels this picture would need 80 GB.
  auto got = resize_image(src, 100000, 100000, ResizeAlgorithm::Bilinear);
  ASSERT_FALSE(got.ok());
  // rfind from position 0 tests for the prefix only, so the text after it is free to differ.
  EXPECT_EQ(error_user_text(got.error()).rfind("Failed to resize image: ", 0), 0u);
}

TEST(ResizeImage, SeveralThreadsGiveTheSameSamplesAsOne) {
  const Picture src = photo_like_picture(PixelKind::Rgba8, 700, 530);
  for (ResizeAlgorithm a : kConvolutions) {
    auto one = resize_image(src, 233, 177, a, 1);
    auto many = resize_image(src, 233, 177, a, 6);
    ASSERT_TRUE(one.ok());
    ASSERT_TRUE(many.ok());
    // Compared byte for byte, not within a tolerance: splitting the work must not change even the
    // rounding.
    EXPECT_EQ(one->bytes(), many->bytes()) << algorithm_name(a);
  }
}

// A shrink so steep that the vertical window is longer than the working rows the resampler
// keeps: the window is summed in parts and still matches the reference.
TEST(ResizeImage, VeryTallWindowsAreSummedInParts) {
  // The scale is 150000 and so is the bilinear support. After clipping at the borders, both output
  // rows still draw on 225000 source rows.
  const Picture src = photo_like_picture(PixelKind::L8, 2, 300000);
  auto got = resize_image(src, 1, 2, ResizeAlgorithm::Bilinear);
  ASSERT_TRUE(got.ok());
  EXPECT_LE(max_difference(src, *got, ResizeAlgorithm::Bilinear), 1.0);
}

// --- cropping and the resize mode ---

struct CropCase {
  const char* name;
  std::uint32_t w, h, cw, ch;
  // Where the cut should start in the source, and the size it should have after limiting the
  // request to the picture.
  std::uint32_t want_x, want_y, want_w, want_h;
};

// The start is half of the surplus, rounded down. For 5x6 to 2x3 the surplus is 3 on both axes, so
// the cut starts at 1,1 and leaves one pixel before it and two after.
const CropCase kCrops[] = {
    {"2x1 to 1x1 keeps the left pixel", 2, 1, 1, 1, 0, 0, 1, 1},
    {"3x1 to 1x1 keeps the middle pixel", 3, 1, 1, 1, 1, 0, 1, 1},
    {"4x4 to 3x3 starts at the corner", 4, 4, 3, 3, 0, 0, 3, 3},
    {"5x6 to 2x3 puts the extra pixel right and below", 5, 6, 2, 3, 1, 1, 2, 3},
    {"larger than the picture gives a full copy", 4, 3, 10, 10, 0, 0, 4, 3},
    {"wider only clamps the width", 6, 4, 9, 2, 0, 1, 6, 2},
};

class CropTable : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropTable, CutsTheCentredRectangle) {
  const CropCase& c = GetParam();
  Picture src(PixelKind::La16, c.w, c.h);
  for (std::uint32_t y = 0; y < c.h; ++y)
    for (std::uint32_t x = 0; x < c.w; ++x) {
      // The first channel holds the column and the second the row, so the first output sample
      // reveals where the cut began.
      set_sample(src, x, y, 0, x);
      set_sample(src, x, y, 1, y);
    }
  const Picture got = crop_picture(src, c.cw, c.ch);
  ASSERT_EQ(got.kind(), PixelKind::La16);
  ASSERT_EQ(got.width(), c.want_w);
  ASSERT_EQ(got.height(), c.want_h);
  EXPECT_EQ(sample_at(got, 0, 0, 0), c.want_x);
  EXPECT_EQ(sample_at(got, 0, 0, 1), c.want_y);
  // The far corner confirms that the columns run on without a gap: for 5x6 to 2x3 it must hold 1 +
  // 2 - 1 = 2.
  EXPECT_EQ(sample_at(got, c.want_w - 1, c.want_h - 1, 0), c.want_x + c.want_w - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, CropTable, ::testing::ValuesIn(kCrops), [](const auto& info) {
  std::string n;
  // Test names may hold only letters, digits and underscores, so the spaces of the case names are
  // replaced. The cast is needed because isalnum is undefined for negative char values.
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

TEST(ApplyResizeMode, CoverResamplesThenKeepsTheMiddle) {
  // Column x of the source holds x; after shrinking 4000 to 1440 the crop keeps columns 180
  // to 1259 of the resized picture.
  Picture src(PixelKind::L16, 4000, 3000);
  for (std::uint32_t y = 0; y < 3000; ++y)
    for (std::uint32_t x = 0; x < 4000; ++x) src.u16()[static_cast<std::size_t>(y) * 4000 + x] = static_cast<std::uint16_t>(x);
  // The first pair is the size to resample to and the second the size to keep. Half of 1440 - 1080
  // gives the left offset of 180, and 180 + 1079 = 1259 is the last column.
  const TargetSize target{1440, 1080, 1080, 1080, true};
  auto resized = resize_image(src, 1440, 1080, ResizeAlgorithm::Nearest);
  auto got = apply_resize_mode(src, target, ResizeAlgorithm::Nearest);
  ASSERT_TRUE(resized.ok());
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got->width(), 1080u);
  ASSERT_EQ(got->height(), 1080u);
  EXPECT_EQ(sample_at(*got, 0, 500, 0), sample_at(*resized, 180, 500 + 0, 0));
  EXPECT_EQ(sample_at(*got, 1079, 0, 0), sample_at(*resized, 1259, 0, 0));
}

TEST(ApplyResizeMode, CoverWithoutUpscalingOnlyCrops) {
  const Picture src = photo_like_picture(PixelKind::Rgb8, 8, 6);
  // The resample size equals the source size, so the only work is the crop. Running Lanczos anyway
  // would risk altering samples, which the byte comparison would reveal.
  auto got = apply_resize_mode(src, TargetSize{8, 6, 6, 6, true}, ResizeAlgorithm::Lanczos);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->bytes(), crop_picture(src, 6, 6).bytes());
}

TEST(ApplyResizeMode, NothingToDoGivesACopy) {
  const Picture src = photo_like_picture(PixelKind::Rgba32F, 5, 4);
  // Both pairs match the source and no crop is requested, so even float samples must come back bit
  // for bit.
  auto got = apply_resize_mode(src, TargetSize{5, 4, 5, 4, false}, ResizeAlgorithm::Bicubic);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->bytes(), src.bytes());
}

TEST(ApplyResizeMode, ResampleErrorsPassThrough) {
  const Picture src = photo_like_picture(PixelKind::Rgb8, 5, 4);
  auto got = apply_resize_mode(src, TargetSize{0, 4, 0, 4, false}, ResizeAlgorithm::Bicubic);
  ASSERT_FALSE(got.ok());
  // The text matches what resize_image gives for an empty target, so the resize mode adds no
  // wording of its own.
  EXPECT_EQ(error_user_text(got.error()), "Cannot resize to an empty (0\u00d74) image");
}

}  // namespace
}  // namespace korvane
