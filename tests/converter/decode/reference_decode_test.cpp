// Real files made by other tools decode to the same pixels as the reference decoders
// (ImageMagick, dwebp). Where both sides run the same library (libjpeg-turbo, libpng, libwebp,
// libtiff, giflib) the pixels must be identical. The few cases allowed to differ differ by one
// 8-bit level of rounding (>= 50 dB): CMYK products (ours rounds (C*K)/255 directly, the
// reference goes through 16-bit quanta), libtiff narrowing 16-bit palettes by their high byte,
// and 5/6-bit bit fields scaled up with rounding. Float pictures are compared with a 16-bit
// reference.
#include <gtest/gtest.h>

#include "converter/decode/decode_image.h"
#include "decode_test_support.h"

namespace korvane {
namespace {

using test::decoding::decode_fixture;

// One fixture file with what its decoding must give: the pixel kind, the lowest accepted PSNR and
// whether the file counts as having several frames. The last two fields have defaults, so most
// rows need only three values.
struct ReferenceCase {
  const char* file;
  PixelKind kind;
  double min_psnr;  // 999 = identical
  bool multi_frame = false;
  // Set where the reference does not follow the default name, for instance when several files must
  // decode to one and the same picture.
  const char* reference = nullptr;  // default: <file>.ref.pam
};

// Identical pictures have a mean error of zero, for which psnr must return at least this number.
// Any real difference stays far below it: one 16-bit level in a single sample out of a billion
// still gives less than 200 dB.
constexpr double kExact = 999.0;
// By the usual PSNR formula, an error of one level in every 8-bit sample gives 48.1 dB. So 50 dB
// lets about 65 % of the samples be one level off, and fewer if some are further off.
constexpr double kOneLevel = 50.0;
// Float samples against a 16-bit reference: the reference rounds each sample to 1/65535.
constexpr double kSixteenBitRounding = 100.0;

// GoogleTest finds this function through the namespace of its argument. Without it, a failure
// would show the raw bytes of the struct, pointers included, instead of the file name.
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.file; }

class ReferenceDecode : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceDecode, MatchesReferenceDecoder) {
  const ReferenceCase& c = GetParam();
  auto decoded = decode_image(decode_fixture(c.file));
  // This has to be an ASSERT, as the lines below reach into the decoded value, which does not
  // exist after a failure.
  ASSERT_TRUE(decoded.ok()) << error_user_text(decoded.error());
  // The pixels are compared in a normalised form further down, so the kind needs a check of its
  // own. Comparing names makes a failure readable, and the std::string on one side makes sure that
  // characters are compared and not pointers.
  EXPECT_EQ(pixel_kind_name(decoded->picture.kind()), std::string(pixel_kind_name(c.kind)));
  EXPECT_EQ(decoded->multiFrame, c.multi_frame);
  // For photo.jpg without an explicit reference this gives photo.jpg.ref.pam.
  const std::string reference = c.reference != nullptr ? c.reference : std::string(c.file) + ".ref.pam";
  const double db = test::decoding::psnr(test::decoding::normalise(decoded->picture), test::decoding::read_pam(decode_fixture(reference)));
  EXPECT_GE(db, c.min_psnr) << "PSNR " << db << " dB against " << reference;
}

// No name generator is given, so GoogleTest numbers the cases by position within each group;
// inserting a row in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Jpeg, ReferenceDecode,
    ::testing::Values(ReferenceCase{"photo.jpg", PixelKind::Rgb8, kExact}, ReferenceCase{"progressive.jpg", PixelKind::Rgb8, kExact},
                      ReferenceCase{"grey.jpg", PixelKind::L8, kExact}, ReferenceCase{"cmyk.jpg", PixelKind::Rgb8, kOneLevel}));

// The expected kinds keep the depth and channels: 16-bit files stay 16-bit and grey files stay
// grey. Widening everything to Rgba8 would fail the kind check. The animated file must report
// several frames while its one decoded picture matches a still reference.
INSTANTIATE_TEST_SUITE_P(
    Png, ReferenceDecode,
    ::testing::Values(ReferenceCase{"rgb8.png", PixelKind::Rgb8, kExact}, ReferenceCase{"rgba8.png", PixelKind::Rgba8, kExact},
                      ReferenceCase{"rgb16.png", PixelKind::Rgb16, kExact},
                      ReferenceCase{"rgba16.png", PixelKind::Rgba16, kExact},
                      ReferenceCase{"grey8.png", PixelKind::L8, kExact}, ReferenceCase{"greya8.png", PixelKind::La8, kExact},
                      ReferenceCase{"grey16.png", PixelKind::L16, kExact},
                      ReferenceCase{"palette-trns.png", PixelKind::Rgba8, kExact},
                      ReferenceCase{"grey1.png", PixelKind::L8, kExact},
                      ReferenceCase{"interlaced16.png", PixelKind::Rgba16, kExact},
                      ReferenceCase{"animated.png", PixelKind::Rgba8, kExact, true, "small.rgba.pam"}));

// All GIF files are expected with an alpha channel, even the ones not named for transparency.
INSTANTIATE_TEST_SUITE_P(
    Gif, ReferenceDecode,
    ::testing::Values(ReferenceCase{"still.gif", PixelKind::Rgba8, kExact}, ReferenceCase{"interlaced.gif", PixelKind::Rgba8, kExact},
                      ReferenceCase{"transparent.gif", PixelKind::Rgba8, kExact},
                      ReferenceCase{"animated.gif", PixelKind::Rgba8, kExact, true}));

INSTANTIATE_TEST_SUITE_P(
    WebP, ReferenceDecode,
    ::testing::Values(ReferenceCase{"lossy.webp", PixelKind::Rgb8, kExact},
                      ReferenceCase{"lossless-alpha.webp", PixelKind::Rgba8, kExact},
                      ReferenceCase{"lossy-alpha.webp", PixelKind::Rgba8, kExact},
                      // The first frame is lossless, so it is the source picture itself.
                      ReferenceCase{"animated.webp", PixelKind::Rgba8, kExact, true}));

// Float files must stay float, which is why they alone use the 16-bit rounding limit. The CMYK and
// palette files are the two that may be one level off.
INSTANTIATE_TEST_SUITE_P(
    Tiff, ReferenceDecode,
    ::testing::Values(ReferenceCase{"rgb8.tif", PixelKind::Rgb8, kExact}, ReferenceCase{"rgba8.tif", PixelKind::Rgba8, kExact},
                      ReferenceCase{"rgb16.tif", PixelKind::Rgb16, kExact},
                      ReferenceCase{"rgba16.tif", PixelKind::Rgba16, kExact},
                      ReferenceCase{"grey8.tif", PixelKind::L8, kExact},
                      ReferenceCase{"float.tif", PixelKind::Rgb32F, kSixteenBitRounding},
                      ReferenceCase{"float-alpha.tif", PixelKind::Rgba32F, kSixteenBitRounding},
                      ReferenceCase{"tiled.tif", PixelKind::Rgb8, kExact},
                      ReferenceCase{"planar16.tif", PixelKind::Rgb16, kExact},
                      ReferenceCase{"jpeg-in.tif", PixelKind::Rgb8, kExact},
                      ReferenceCase{"cmyk.tif", PixelKind::Rgb8, kOneLevel},
                      ReferenceCase{"palette.tif", PixelKind::Rgb8, kOneLevel},
                      ReferenceCase{"bilevel.tif", PixelKind::L8, kExact}));

// Four files share small.rgb.pam, so different row orders, bit masks and headers must all end in
// the same pixels. The run-length coded files are expected as Rgba8, unlike pal4 and pal1: that
// coding can skip pixels. In rgb565.bmp, a 5-bit value of 3 scales to 24.7, which rounds to 25,
// whereas repeating the bits gives 24; hence the one level of tolerance.
INSTANTIATE_TEST_SUITE_P(
    Bmp, ReferenceDecode,
    ::testing::Values(ReferenceCase{"rgb24.bmp", PixelKind::Rgb8, kExact}, ReferenceCase{"rgba32.bmp", PixelKind::Rgba8, kExact},
                      ReferenceCase{"pal8.bmp", PixelKind::Rgba8, kExact},  // ImageMagick writes it run-length coded
                      ReferenceCase{"pal4.bmp", PixelKind::Rgb8, kExact}, ReferenceCase{"pal1.bmp", PixelKind::Rgb8, kExact},
                      ReferenceCase{"rle8.bmp", PixelKind::Rgba8, kExact},
                      ReferenceCase{"rgb565.bmp", PixelKind::Rgb8, kOneLevel},
                      ReferenceCase{"topdown.bmp", PixelKind::Rgb8, kExact, false, "small.rgb.pam"},
                      ReferenceCase{"bottomup.bmp", PixelKind::Rgb8, kExact, false, "small.rgb.pam"},
                      ReferenceCase{"bitfields32.bmp", PixelKind::Rgb8, kExact, false, "small.rgb.pam"},
                      ReferenceCase{"alphabitfields.bmp", PixelKind::Rgba8, kExact, false, "small.rgba.pam"},
                      ReferenceCase{"rgb565-topdown.bmp", PixelKind::Rgb8, kExact, false, "rgb565.rgb.pam"},
                      ReferenceCase{"os2.bmp", PixelKind::Rgb8, kExact, false, "indexed.rgb.pam"},
                      ReferenceCase{"v5-profile.bmp", PixelKind::Rgb8, kExact, false, "small.rgb.pam"},
                      ReferenceCase{"rle8-skips.bmp", PixelKind::Rgba8, kExact, false, "rle8-skips.rgba.pam"},
                      ReferenceCase{"rle4.bmp", PixelKind::Rgba8, kExact, false, "rle4.rgba.pam"}));

// An icon file can hold several images, but these are alternatives and not frames, so multi_frame
// stays false in all four cases.
INSTANTIATE_TEST_SUITE_P(
    Ico, ReferenceDecode,
    ::testing::Values(ReferenceCase{"multi.ico", PixelKind::Rgba8, kExact},
                      ReferenceCase{"png-entry.ico", PixelKind::Rgba8, kExact, false, "small.rgba.pam"},
                      ReferenceCase{"deepest.ico", PixelKind::Rgba8, kExact, false, "small.rgba.pam"},
                      ReferenceCase{"masked.ico", PixelKind::Rgba8, kExact, false, "masked.rgba.pam"}));

// Every EXIF orientation turns the picture as ImageMagick's -auto-orient does (JPEG, TIFF), or
// as the matching ImageMagick operation does (PNG, which ImageMagick does not orient itself).
INSTANTIATE_TEST_SUITE_P(
    Orientation, ReferenceDecode,
    ::testing::Values(ReferenceCase{"orient1.jpg", PixelKind::Rgb8, kExact}, ReferenceCase{"orient2.jpg", PixelKind::Rgb8, kExact},
                      ReferenceCase{"orient3.jpg", PixelKind::Rgb8, kExact}, ReferenceCase{"orient4.jpg", PixelKind::Rgb8, kExact},
                      ReferenceCase{"orient5.jpg", PixelKind::Rgb8, kExact}, ReferenceCase{"orient6.jpg", PixelKind::Rgb8, kExact},
                      ReferenceCase{"orient7.jpg", PixelKind::Rgb8, kExact}, ReferenceCase{"orient8.jpg", PixelKind::Rgb8, kExact},
                      ReferenceCase{"orient2.tif", PixelKind::Rgb16, kExact}, ReferenceCase{"orient3.tif", PixelKind::Rgb16, kExact},
                      ReferenceCase{"orient4.tif", PixelKind::Rgb16, kExact}, ReferenceCase{"orient5.tif", PixelKind::Rgb16, kExact},
                      ReferenceCase{"orient6.tif", PixelKind::Rgb16, kExact}, ReferenceCase{"orient7.tif", PixelKind::Rgb16, kExact},
                      ReferenceCase{"orient8.tif", PixelKind::Rgb16, kExact},
                      ReferenceCase{"orient2.png", PixelKind::Rgba16, kExact},
                      ReferenceCase{"orient5.png", PixelKind::Rgba16, kExact},
                      ReferenceCase{"orient6.png", PixelKind::Rgba16, kExact},
                      ReferenceCase{"orient7.png", PixelKind::Rgba16, kExact},
                      ReferenceCase{"orient8.png", PixelKind::Rgba16, kExact},
                      // ImageMagick writes the EXIF block after the image data.
                      ReferenceCase{"im-orient6.png", PixelKind::Rgb8, kExact, false, "orient6.jpg.ref.pam"}));

}  // namespace
}  // namespace korvane
