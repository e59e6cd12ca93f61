/*
 * Checks that a colour profile and XMP can be found again in the raw bytes of an AVIF file, and
 * that unusable input gives an empty answer instead of an error. Intact files come from the
 * project's own encoder, while short byte arrays stand for broken ones. What the search finds is
 * passed to the payload step, which hands out the profile alone.
 */
#include "converter/pipeline/avif_meta_items.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "converter/encode/encode_image.h"
#include "pipeline_test_util.h"

namespace korvane {
namespace {

// Returns an empty block if encoding fails, so the caller's own assertions still run and report.
ByteBlock encoded_avif(const EncodeMetadata& metadata) {
  ConversionOptions options;
  options.speed = 10;
  auto encoded = encode_image(test::pattern_picture(PixelKind::Rgb8, 16, 16), options, metadata, false);
  EXPECT_TRUE(encoded.ok());
  return encoded.ok() ? encoded->bytes : ByteBlock{};
}

TEST(AvifMetaItems, ReadsTheProfileBackFromAnEncodedFile) {
  const ByteBlock icc = test::fixture_bytes("pipeline-wide.icc");
  const std::string xmp = "<x:xmpmeta/>";
  const ByteBlock xmp_bytes(xmp.begin(), xmp.end());
  EncodeMetadata metadata;
  // The metadata holds views, so `icc` and `xmp_bytes` must outlive the encoding.
  metadata.icc = ByteView(icc);
  metadata.xmp = ByteView(xmp_bytes);
  const ByteBlock avif = encoded_avif(metadata);

  std::optional<AvifMetadataItems> items = find_avif_meta_items(avif);
  ASSERT_TRUE(items.has_value());
  EXPECT_EQ(items->icc, icc);
  EXPECT_EQ(items->xmp, xmp_bytes);
  EXPECT_FALSE(items->exif.has_value());
  EXPECT_EQ(take_item_payload(std::move(items)), icc);
}

TEST(AvifMetaItems, FileWithoutProfileGivesNoPayload) {
  const ByteBlock avif = encoded_avif({});
  std::optional<AvifMetadataItems> items = find_avif_meta_items(avif);
  // The items are found although no profile is among them; only the payload is empty.
  ASSERT_TRUE(items.has_value());
  EXPECT_EQ(take_item_payload(std::move(items)), std::nullopt);
}

TEST(AvifMetaItems, NoMetaBoxGivesNothing) {
  // Each box starts with a big-endian size that counts its own 8-byte header: 16 for ftyp with 8
  // bytes of content, 8 for an empty mdat.
  const std::uint8_t no_meta[] = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f', 0, 0, 0, 0,
                                  0, 0, 0, 8,  'm', 'd', 'a', 't'};
  EXPECT_FALSE(find_avif_meta_items(no_meta).has_value());
  EXPECT_EQ(take_item_payload(find_avif_meta_items(no_meta)), std::nullopt);
  EXPECT_FALSE(find_avif_meta_items({}).has_value());
  // The box claims far more bytes than the 11 present.
  const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 'm', 'e', 't', 'a', 1, 2, 3};
  EXPECT_FALSE(find_avif_meta_items(garbage).has_value());
}

TEST(AvifMetaItems, DamagedCopiesNeverFailLoudly) {
  const ByteBlock icc = test::fixture_bytes("pipeline-wide.icc");
  EncodeMetadata metadata;
  metadata.icc = ByteView(icc);
  const ByteBlock avif = encoded_avif(metadata);
  // Every prefix and a copy with each byte flipped in turn: nothing but answers.
  for (std::size_t cut = 0; cut < avif.size(); cut += 7) {
    const ByteBlock prefix(avif.begin(), avif.begin() + static_cast<std::ptrdiff_t>(cut));
    (void)take_item_payload(find_avif_meta_items(prefix));
  }
  // Prefixes are taken seven bytes apart, and damage is limited to the first 600 bytes.
  for (std::size_t i = 0; i < std::min<std::size_t>(avif.size(), 600); ++i) {
    ByteBlock damaged = avif;
    damaged[i] ^= 0xA5;
    (void)take_item_payload(find_avif_meta_items(damaged));
  }
}

TEST(BufferRangeReader, ReadsOnlyInsideTheBuffer) {
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
  const ByteRangeReader read = buffer_range_reader(bytes);
  EXPECT_EQ(read(1, 3), (ByteBlock{2, 3, 4}));
  EXPECT_EQ(read(5, 0), ByteBlock{});
  EXPECT_EQ(read(4, 2), std::nullopt);
  EXPECT_EQ(read(6, 0), std::nullopt);
  // Added up in 64 bits, this offset and length wrap round to 2, which would look like a valid
  // end; the next call wraps to 1.
  EXPECT_EQ(read(std::numeric_limits<std::uint64_t>::max() - 1, 4), std::nullopt);
  EXPECT_EQ(read(2, std::numeric_limits<std::uint64_t>::max()), std::nullopt);
}

}  // namespace
}  // namespace korvane
