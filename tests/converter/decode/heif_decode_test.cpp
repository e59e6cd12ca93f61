#include "converter/decode/heif/heif_decode.h"

#include <gtest/gtest.h>

#include "avif_box_builder.h"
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

// A grid whose description makes libheif put out a plane without columns (found by fuzzing
// the facts path): an error, not an empty picture for the encoders to refuse.
TEST(HeifDecode, PlaneWithoutPixelsIsAnError) {
  auto result = decode_heif(test::test_data_path("decode/heif-grid-without-width.heic"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_user_text(result.error()),
            "Failed to decode HEIC/HEIF image: Decoded HEIF picture has no pixels (0\u00d716432)");
}

// A HEIF-branded file whose AV1 picture item has no data: refused before libheif hands the
// item to its AV1 decoder (which would refuse it too, and leak), naming that decoder.
TEST(HeifDecode, PictureItemWithoutDataIsRefusedFirst) {
  using namespace test;
  const Bytes av1c = {0x81, 0x00, 0x0C, 0x00};
  Bytes ftyp_payload;
  put_text(ftyp_payload, "heic");
  put_u32(ftyp_payload, 0);
  put_text(ftyp_payload, "mif1heic");
  Bytes no_extents = {0x44, 0x00};
  put_u16(no_extents, 1);
  for (std::uint32_t field : {1, 0, 0, 0}) put_u16(no_extents, field);  // item 1, method 0, no extents
  Bytes ipma_body;
  put_u32(ipma_body, 1);
  put_u16(ipma_body, 1);
  ipma_body.insert(ipma_body.end(), {2, 0x01, 0x82});
  Bytes pitm_body;
  put_u16(pitm_body, 1);
  Bytes hdlr_body(4, 0);
  put_text(hdlr_body, "pict");
  hdlr_body.insert(hdlr_body.end(), 13, 0);
  const Bytes file = cat({box("ftyp", ftyp_payload),
                          meta({full_box("hdlr", 0, 0, hdlr_body), full_box("pitm", 0, 0, pitm_body),
                                full_box("iloc", 1, 0, no_extents), iinf({infe(1, "av01")}),
                                iprp({ispe(64, 48), box("av1C", av1c)}, full_box("ipma", 0, 0, ipma_body))}),
                          box("mdat", {})});
  TempDir dir;
  write_file_bytes(dir / "empty.heic", file);
  auto result = decode_heif(dir / "empty.heic");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_user_text(result.error()),
            "Failed to decode HEIC/HEIF image: Failed to decode HEIF/HEIC frame (dav1d layer): "
            "InvalidInput(NoItemData) Image item 1 holds no data");
}

}  // namespace
}  // namespace korvane
