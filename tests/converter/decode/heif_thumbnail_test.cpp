/*
 * Checks when a HEIC's embedded thumbnail may replace the full picture for a small decode. The
 * first test feeds sizes straight to the selection rule; the second decodes real files twice, once
 * whole and once with a wanted size, and uses the whole decode as the reference for sides,
 * metadata and pixels.
 */
#include "converter/decode/heif/heif_thumbnail.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "converter/decode/decode_image.h"
#include "converter/pixels/resize/resize.h"
#include "decode_test_support.h"
#include "support/test_support.h"

namespace korvane {
namespace {

TEST(HeifThumbnail, OnlyAThumbnailShowingTheWholePictureStandsIn) {
  const PictureSize whole{4032, 3024};
  const PictureSize wanted{112, 84};
  struct Case {
    const char* what;
    std::vector<HeifThumbnailCandidate> candidates;
    bool alpha;
    std::optional<std::size_t> chosen;
  };
  // The picture is 4:3, so a width of 1008 calls for a height of 756; 762 is 0.8% off and
  // accepted. A width of 320 calls for 240, and 236 is 1.7% off and refused. In the row with three
  // candidates, 96 by 72 does not cover 112 by 84, and 160 by 120 is the smaller of the two that
  // do, hence index 2.
  const Case cases[] = {
      {"a phone's thumbnail", {{{320, 240}, false}}, false, 0},
      {"one pixel off", {{{320, 241}, false}}, false, 0},
      {"within 1%", {{{1008, 762}, false}}, false, 0},
      {"cropped by more than 1%", {{{320, 236}, false}}, false, std::nullopt},
      {"another shape", {{{240, 320}, false}}, false, std::nullopt},
      {"too small", {{{96, 72}, false}}, false, std::nullopt},
      {"larger than the picture", {{{4096, 3072}, false}}, false, std::nullopt},
      {"the smallest that covers", {{{1024, 768}, false}, {{96, 72}, false}, {{160, 120}, false}}, false, 2},
      {"no alpha for a transparent picture", {{{320, 240}, false}}, true, std::nullopt},
      {"alpha for a transparent picture", {{{320, 240}, true}}, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_heif_thumbnail(c.candidates, whole, wanted, c.alpha), c.chosen) << c.what;
  }
  // The same candidate is accepted in the first case, so the empty size alone causes the refusal.
  EXPECT_EQ(choose_heif_thumbnail(cases[0].candidates, PictureSize{0, 0}, wanted, false), std::nullopt);
}

// A small picture of a HEIC comes from its thumbnail item when one covers the wanted size and
// shows the whole picture the same way up; the metadata and the whole sides stay the
// primary's. Otherwise the primary is decoded exactly as without a wanted size.
TEST(HeifThumbnail, SmallDecodesUseAMatchingThumbnailItem) {
  struct Case {
    const char* fixture;
    PictureSize wanted;
    PictureSize reduced;  // 0 × 0: the primary is decoded
  };
  // A thumbnail exactly as large as the wanted size still serves, as the 240 by 160 row shows; 256
  // by 171 is beyond it and needs the primary.
  const Case cases[] = {
      {"heic-thumb.heic", {112, 75}, {240, 160}},
      {"heic-thumb.heic", {240, 160}, {240, 160}},
      {"heic-thumb.heic", {256, 171}, {0, 0}},
      {"heic-thumb-turned.heic", {75, 112}, {160, 240}},
      {"heic-thumb-small.heic", {112, 75}, {0, 0}},
      {"heic-thumb-stale.heic", {112, 75}, {0, 0}},
      {"heic-thumb-cropped.heic", {112, 75}, {0, 0}},
      {"heic-no-thumb.heic", {112, 75}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + std::to_string(c.wanted.width));
    const std::filesystem::path path = test::fixture_path(std::string("commands/") + c.fixture);
    const Result<DecodedImage> full = decode_image(path);
    ASSERT_TRUE(full.ok()) << error_user_text(full.error());
    const PictureSize whole{full->picture.width(), full->picture.height()};
    // The decoder passes in the sides of the whole picture, which must match the full decode even
    // when a thumbnail ends up being used.
    const auto wanted = [&](std::uint32_t width, std::uint32_t height) {
      EXPECT_EQ(width, whole.width);
      EXPECT_EQ(height, whole.height);
      return std::optional<PictureSize>(c.wanted);
    };
    const Result<DecodedImage> small = decode_image(path, 0, wanted);
    ASSERT_TRUE(small.ok()) << error_user_text(small.error());
    EXPECT_EQ(small->metadata.icc, full->metadata.icc);
    EXPECT_EQ(small->metadata.exif, full->metadata.exif);
    EXPECT_EQ(small->format, full->format);
    EXPECT_EQ(small->sourceBitDepth, full->sourceBitDepth);
    if (c.reduced.width == 0) {
      EXPECT_FALSE(small->reducedFrom.has_value());
      const Picture& a = small->picture;
      const Picture& b = full->picture;
      EXPECT_TRUE(a.kind() == b.kind() && a.width() == b.width() && a.height() == b.height() &&
                  std::equal(a.data(), a.data() + a.byte_size(), b.data(), b.data() + b.byte_size()));
      continue;
    }
    ASSERT_TRUE(small->reducedFrom.has_value());
    EXPECT_EQ(small->reducedFrom->width, whole.width);
    EXPECT_EQ(small->reducedFrom->height, whole.height);
    EXPECT_EQ(small->picture.width(), c.reduced.width);
    EXPECT_EQ(small->picture.height(), c.reduced.height);
    // Scaled to the wanted size, both show the same picture the same way up.
    const auto scaled = [&](const Picture& picture) {
      Result<Picture> made = resize_image(picture, c.wanted.width, c.wanted.height, ResizeAlgorithm::Bilinear);
      // A failed resize gives an empty picture, for which psnr returns -1, so the check below
      // fails even if both resizes fail.
      return made.ok() ? test::decoding::normalise(*made) : test::decoding::NormalisedPicture{};
    };
    // The thumbnail is a separate, smaller image, so equality is not expected: 30 dB allows a root
    // mean square difference of about 3% of the full range.
    EXPECT_GE(test::decoding::psnr(scaled(small->picture), scaled(full->picture)), 30.0);
  }
}

}  // namespace
}  // namespace korvane
