/*
 * Checks the rules around encoding: when a picture counts as transparent, that a picture with a
 * zero side is refused, and how samples are rescaled between pixel kinds. Pictures are built in
 * memory, so expected values follow from the listed samples without fixtures or tools. The
 * empty-picture rule is tested twice, on check_not_empty itself and through encode_image, where
 * the text must name the format that was asked for.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "converter/encode/encode_image.h"
#include "converter/encode/encoded_output.h"
#include "converter/picture/pixel_conversion.h"
#include "encode_test_support.h"

namespace korvane {
namespace {

using test::solid_picture;

struct TransparencyCase {
  const char* name;
  PixelKind kind;
  std::vector<double> pixel;   // every pixel
  std::vector<double> last;    // the last pixel, when it differs
  bool transparent;
};

TEST(ImageHasTransparency, AnswersByKindAndAlphaSamples) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The boundary is the kind's full alpha: 65535 for 16 bits, so 255 there is transparent, and 1.0
  // for floats, where larger values and NaN count as opaque.
  const std::vector<TransparencyCase> cases = {
      {"grey", PixelKind::L8, {0}, {}, false},
      {"rgb16", PixelKind::Rgb16, {0, 0, 0}, {}, false},
      {"float rgb", PixelKind::Rgb32F, {0, 0, 0}, {}, false},
      {"opaque grey alpha", PixelKind::La8, {10, 255}, {}, false},
      {"grey alpha 254", PixelKind::La8, {10, 255}, {10, 254}, true},
      {"opaque rgba8", PixelKind::Rgba8, {1, 2, 3, 255}, {}, false},
      {"rgba8 alpha 0", PixelKind::Rgba8, {1, 2, 3, 255}, {1, 2, 3, 0}, true},
      {"opaque la16", PixelKind::La16, {7, 65535}, {}, false},
      {"la16 65534", PixelKind::La16, {7, 65535}, {7, 65534}, true},
      {"rgba16 255", PixelKind::Rgba16, {0, 0, 0, 65535}, {0, 0, 0, 255}, true},
      {"float alpha 1.0", PixelKind::Rgba32F, {0.5, 0.5, 0.5, 1.0}, {}, false},
      {"float alpha above 1", PixelKind::Rgba32F, {0.5, 0.5, 0.5, 1.5}, {}, false},
      {"float alpha NaN", PixelKind::Rgba32F, {0.5, 0.5, 0.5, nan}, {}, false},
      {"float alpha 0.999", PixelKind::Rgba32F, {0.5, 0.5, 0.5, 1.0}, {0.5, 0.5, 0.5, 0.999}, true},
  };
  for (const auto& c : cases) {
    Picture picture = solid_picture(c.kind, 3, 2, c.pixel);
    if (!c.last.empty()) {
      // A 1 x 1 picture yields one pixel's bytes in the kind's own layout. They replace the last
      // of six pixels, bytes 20 to 23 for Rgba8, so a scan that stops early misses the difference.
      Picture last = solid_picture(c.kind, 1, 1, c.last);
      const std::size_t pixel_bytes = last.byte_size();
      std::copy(last.data(), last.data() + pixel_bytes, picture.data() + picture.byte_size() - pixel_bytes);
    }
    EXPECT_EQ(image_has_transparency(picture), c.transparent) << c.name;
  }
}

TEST(CheckNotEmpty, RefusesAPictureWithoutPixels) {
  const auto empty = check_not_empty(0, 10, "PNG");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(error_user_text(empty.error()), "Cannot encode an empty (0\u00d710) image as PNG");
  const auto flat = check_not_empty(7, 0, "WebP");
  ASSERT_FALSE(flat.ok());
  EXPECT_EQ(error_user_text(flat.error()), "Cannot encode an empty (7\u00d70) image as WebP");
  const auto fine = check_not_empty(1, 1, "JPG");
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(fine->width, 1u);
}

TEST(EncodeImage, EveryFormatRefusesAnEmptyPictureWithItsText) {
  struct Case {
    OutputFormat format;
    const char* text;
  };
  const Case cases[] = {
      {OutputFormat::Png, "Cannot encode an empty (0\u00d710) image as PNG"},
      {OutputFormat::Jpg, "Cannot encode an empty (0\u00d710) image as JPG"},
      {OutputFormat::Webp, "Cannot encode an empty (0\u00d710) image as WebP"},
      {OutputFormat::Avif, "Cannot encode an empty (0\u00d710) image as AVIF"},
  };
  const Picture empty(PixelKind::Rgb8, 0, 10);
  for (const auto& c : cases) {
    ConversionOptions options;
    options.format = c.format;
    const auto result = encode_image(empty, options, {}, false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(error_user_text(result.error()), c.text);
    // A chain of one entry means that encode_image passes the refusal on without wrapping it in a
    // further message.
    EXPECT_EQ(result.error().chain().size(), 1u);
  }
}

TEST(PixelConversion, UsesFullRangeScalings) {
  // 16 to 8 bits rounds, 8 to 16 multiplies by 257, floats clamp (NaN as 0), grey repeats.
  const Picture deep = solid_picture(PixelKind::Rgba16, 1, 1, {65535, 128, 129, 32896});
  // The scale is a rounded division by 257: 128 / 257 = 0.498 gives 0, 129 / 257 = 0.502 gives 1,
  // and 32896 is exactly 128 * 257.
  const Picture narrow = convert_pixel_kind(deep, PixelKind::Rgba8);
  EXPECT_EQ(narrow.u8()[0], 255);
  EXPECT_EQ(narrow.u8()[1], 0);
  EXPECT_EQ(narrow.u8()[2], 1);
  EXPECT_EQ(narrow.u8()[3], 128);

  const Picture grey = solid_picture(PixelKind::La8, 1, 1, {200, 7});
  // Multiplying by 257 takes 255 to exactly 65535, so full scale stays full scale; here 200
  // becomes 51400 and the alpha 7 becomes 1799.
  const Picture wide = convert_pixel_kind(grey, PixelKind::Rgba16);
  EXPECT_EQ(wide.u16()[0], 200 * 257);
  EXPECT_EQ(wide.u16()[2], 200 * 257);
  EXPECT_EQ(wide.u16()[3], 7 * 257);

  const Picture floats = solid_picture(PixelKind::Rgb32F, 1, 1, {1.5, -0.25, std::nan("")});
  const Picture from_float = convert_pixel_kind(floats, PixelKind::Rgba16);
  EXPECT_EQ(from_float.u16()[0], 65535);
  EXPECT_EQ(from_float.u16()[1], 0);
  EXPECT_EQ(from_float.u16()[2], 0);
  // The source has no alpha channel, so the conversion must supply an opaque one.
  EXPECT_EQ(from_float.u16()[3], 65535);
}

}  // namespace
}  // namespace korvane
