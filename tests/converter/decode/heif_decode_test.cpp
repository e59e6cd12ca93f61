#include "converter/decode/heif/heif_decode.h"

#include <gtest/gtest.h>

#include "avif_pam_reference.h"
#include "support/test_support.h"

namespace korvane {
namespace {

DecodedImage decode(const std::string& fixture) {
  auto result = decode_heif(test::fixture_path(fixture));
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : error_user_text(result.error()));
  if (!result.ok()) return {};
  return std::move(result).value();
}

// The largest difference, at `bits` per sample, between a decoded picture and the
// reference, over every channel the picture has. heif-convert writes deeper samples into
// 16-bit PNG in their top bits, the low bits zero.
int largest_difference(const Picture& picture, const test::PamImage& ref, unsigned bits) {
  const std::uint32_t channels = picture.channels();
  const unsigned ref_shift = ref.maxval == 65535 ? 16 - bits : 0;
  int largest = 0;
  for (std::size_t i = 0; i < std::size_t{picture.width()} * picture.height(); ++i) {
    for (std::uint32_t c = 0; c < channels; ++c) {
      const std::size_t s = i * channels + c;
      const int ours = bytes_per_sample(picture.kind()) == 1 ? picture.u8()[s] : picture.u16()[s] >> (16 - bits);
      const int theirs = static_cast<int>(ref.rgba(i, c) >> ref_shift);
      largest = std::max(largest, std::abs(ours - theirs));
    }
  }
  return largest;
}

// heif-convert decodes through the same libheif conversions, so the pixels are the same.
TEST(HeifDecode, EightBitPictureMatchesTheReference) {
  const DecodedImage image = decode("heif-8.heic");
  EXPECT_EQ(image.picture.kind(), PixelKind::Rgb8);
  EXPECT_EQ(image.picture.width(), 64u);
  EXPECT_EQ(image.picture.height(), 48u);
  EXPECT_STREQ(image.format, "heic");
  EXPECT_EQ(image.sourceBitDepth, 8);
  EXPECT_FALSE(image.multiFrame || image.truncated || image.iptcNotCarried || image.exifUnreadable);
  EXPECT_FALSE(image.metadata.exif || image.metadata.xmp || image.metadata.icc || image.metadata.iptc);
  const auto ref = test::read_pam(test::fixture_path("heif-8.ref.pam"));
  ASSERT_TRUE(ref);
  EXPECT_EQ(largest_difference(image.picture, *ref, 8), 0);
}

TEST(HeifDecode, TenBitWithAlphaIsWidenedByBitReplication) {
  const DecodedImage image = decode("heif-10-alpha.heic");
  ASSERT_EQ(image.picture.kind(), PixelKind::Rgba16);
  EXPECT_EQ(image.sourceBitDepth, 10);
  const auto ref = test::read_pam(test::fixture_path("heif-10-alpha.ref.pam"));
  ASSERT_TRUE(ref);
  ASSERT_TRUE(ref->has_alpha());
  EXPECT_EQ(largest_difference(image.picture, *ref, 10), 0);
  // Every sample is a 10-bit value with its top bits repeated below: 1023 becomes 65535.
  bool saw_full = false;
  for (std::size_t i = 0; i < std::size_t{64} * 48 * 4; ++i) {
    const std::uint16_t v = image.picture.u16()[i];
    const std::uint16_t ten = v >> 6;
    ASSERT_EQ(v, static_cast<std::uint16_t>((ten << 6) | (ten >> 4))) << i;
    saw_full = saw_full || ten == 1023;
  }
  EXPECT_TRUE(saw_full);
}

std::uint16_t be16(const ByteBlock& b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }

TEST(HeifDecode, ExifIsCarriedWithItsOrientationAsStored) {
  const DecodedImage image = decode("heif-exif.heic");
  ASSERT_TRUE(image.metadata.exif);
  const ByteBlock& exif = *image.metadata.exif;
  ASSERT_GE(exif.size(), 10u);
  ASSERT_EQ(exif[0], 'M');
  const std::uint32_t ifd = (std::uint32_t{exif[4]} << 24) | (exif[5] << 16) | (exif[6] << 8) | exif[7];
  const std::uint16_t count = be16(exif, ifd);
  std::optional<std::uint16_t> orientation;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + std::size_t{i} * 12;
    if (be16(exif, entry) == 0x0112) orientation = be16(exif, entry + 8);
  }
  EXPECT_EQ(orientation, 6);  // the caller resets it once the picture is final
  EXPECT_EQ(image.picture.width(), 64u);
}

TEST(HeifDecode, UnreadableFileIsAnIoError) {
  auto result = decode_heif(test::fixture_path("no-such-file.heic"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_user_text(result.error()), "Failed to read input file: No such file or directory (os error 2)");
}

TEST(HeifDecode, DamagedContainerIsAParseError) {
  auto result = decode_heif(test::fixture_path("heif-hostile-truncated.heic"));
  ASSERT_FALSE(result.ok());
  const std::string text = error_user_text(result.error());
  EXPECT_EQ(text.rfind("Failed to decode HEIC/HEIF image: Failed to parse HEIF/HEIC container: ", 0), 0u) << text;

  test::TempDir dir;
  test::write_file_bytes(dir / "empty.heic", {});
  auto empty = decode_heif(dir / "empty.heic");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(error_user_text(empty.error()).rfind("Failed to decode HEIC/HEIF image: Failed to parse HEIF/HEIC container: ", 0),
            0u);
}

TEST(HeifDecode, OversizedPictureIsRefusedBeforeDecoding) {
  auto result = decode_heif(test::fixture_path("heif-hostile-huge-ispe.heic"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_user_text(result.error()),
            "Failed to decode HEIC/HEIF image: This image is too large to open: 30000×30000 pixels need more than "
            "the 1024 MB of memory Korvane allows for one picture. Export a smaller copy from a photo editor and "
            "convert that instead.");
}

}  // namespace
}  // namespace korvane
