// Damaged copies of real files (bytes changed, files cut short) must give a picture or an
// error, never a crash or a hang; under the sanitizer build this also checks every read.
#include <gtest/gtest.h>

#include <cctype>
#include <random>

#include "converter/decode/decode_image.h"
#include "decode_test_support.h"
#include "support/test_support.h"

namespace korvane {
namespace {

class DamagedCopies : public ::testing::TestWithParam<const char*> {};

TEST_P(DamagedCopies, NeverCrash) {
  const std::string name = GetParam();
  const std::vector<std::uint8_t> original = test::read_file_bytes(test::decoding::decode_fixture(name));
  ASSERT_FALSE(original.empty());
  test::TempDir dir;
  const std::filesystem::path path = dir / ("damaged" + std::filesystem::path(name).extension().string());
  std::mt19937 random(static_cast<std::uint32_t>(std::hash<std::string>{}(name)));
  int decoded = 0;
  // JPEG is read a second time at its smallest reduced scale, HEIC from its thumbnail item,
  // as small thumbnails read them.
  std::vector<ReducedSizeWanted> reads{ReducedSizeWanted{}};
  if (name.ends_with(".jpg") || name.ends_with(".heic")) {
    reads.push_back([](std::uint32_t, std::uint32_t) { return std::optional<PictureSize>(PictureSize{1, 1}); });
  }
  for (int round = 0; round < 48; ++round) {
    std::vector<std::uint8_t> copy = original;
    if (round % 4 == 3) {
      copy.resize(random() % copy.size());  // cut short
    } else {
      // A few bytes changed, mostly near the start where the headers are.
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        const std::size_t span = (round % 2 == 0) ? std::min<std::size_t>(copy.size(), 256) : copy.size();
        copy[random() % span] = static_cast<std::uint8_t>(random());
      }
    }
    test::write_file_bytes(path, copy);
    for (const ReducedSizeWanted& wanted : reads) {
      auto result = decode_image(path, 0, wanted);
      if (result.ok()) {
        ++decoded;
        EXPECT_FALSE(result->picture.empty());
        EXPECT_EQ(result->picture.byte_size(),
                  picture_byte_size(result->picture.kind(), result->picture.width(), result->picture.height()));
      } else {
        EXPECT_FALSE(error_user_text(result.error()).empty());
      }
    }
  }
  RecordProperty("decoded", decoded);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedCopies,
                         ::testing::Values("photo.jpg", "progressive.jpg", "cmyk.jpg", "rgb8.png", "interlaced16.png",
                                           "palette-trns.png", "animated.png", "still.gif", "interlaced.gif",
                                           "lossy.webp", "lossless-alpha.webp", "animated.webp", "rgb8.tif", "tiled.tif",
                                           "planar16.tif", "jpeg-in.tif", "palette.tif", "float.tif", "rgb24.bmp",
                                           "pal4.bmp", "rle8.bmp", "rle4.bmp", "os2.bmp", "rgb565-topdown.bmp",
                                           "multi.ico", "png-entry.ico", "masked.ico", "exif.tif", "im-meta.png",
                                           "meta.gif", "v5-profile.bmp", "meta.webp", "thumb.heic"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace korvane
