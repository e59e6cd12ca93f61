// Property associations spread over several `ipma` boxes, and the promise that a picture
// whose facts say transparent decodes with its alpha or fails with a clear text.
#include <gtest/gtest.h>

#include "avif_box_builder.h"
#include "converter/decode/avif/avif_container.h"
#include "converter/decode/decode_image.h"
#include "converter/info/image_info_cache.h"
#include "converter/info/read_image_info.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::IpmaLayout;

Result<DecodedImage> decode_rebuilt(const test::TempDir& dir, IpmaLayout layout) {
  const auto path = dir / "rebuilt.avif";
  test::write_file_bytes(path, test::rebuild_avif(test::read_file_bytes(test::fixture_path("avif-8-alpha-small.avif")),
                                                  layout));
  return decode_image(path);
}

// Whether any pixel is less than opaque (AVIF decodes to RGBA whether or not it has alpha).
bool has_transparency(const Picture& picture) {
  if (!has_alpha(picture.kind())) return false;
  const std::uint32_t channels = picture.channels();
  const std::size_t pixels = std::size_t{picture.width()} * picture.height();
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::size_t at = i * channels + channels - 1;
    const bool opaque = bytes_per_sample(picture.kind()) == 1 ? picture.u8()[at] == 0xFF : picture.u16()[at] >= 0xFFC0;
    if (!opaque) return true;
  }
  return false;
}

TEST(AvifAssociations, AlphaInASecondIpmaBoxIsKept) {
  test::TempDir dir;
  auto one_box = decode_rebuilt(dir, IpmaLayout::OneBox);
  ASSERT_TRUE(one_box.ok()) << error_user_text(one_box.error());
  ASSERT_TRUE(has_transparency(one_box->picture));
  auto two_boxes = decode_rebuilt(dir, IpmaLayout::AlphaInSecondBox);
  ASSERT_TRUE(two_boxes.ok()) << error_user_text(two_boxes.error());
  EXPECT_EQ(two_boxes->picture.bytes(), one_box->picture.bytes());
}

TEST(AvifAssociations, DamagedOrMissingAlphaIsAnError) {
  test::TempDir dir;
  auto repeated = decode_rebuilt(dir, IpmaLayout::AlphaRepeatedInSecondBox);
  ASSERT_FALSE(repeated.ok());
  EXPECT_EQ(error_user_text(repeated.error()),
            "Failed to decode image: AVIF item properties are damaged: an item's properties are listed twice");
  auto unreferenced = decode_rebuilt(dir, IpmaLayout::NoAuxiliaryReference);
  ASSERT_FALSE(unreferenced.ok());
  EXPECT_EQ(error_user_text(unreferenced.error()),
            "Failed to decode image: AVIF file declares transparency, but no alpha item of its picture could be found");
}

// Every AVIF and HEIF test picture: what `info` says about alpha is what the decode keeps
// (pictures that fail to decode say so instead). An AVIF always decodes to RGBA, so what
// counts there is whether its alpha item went to the AV1 decoder; its alpha may be opaque.
TEST(AvifAssociations, FactsAndDecodedPictureAgreeOnAlpha) {
  int compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::fixture_path(""))) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".avif" && extension != ".heic") continue;
    SCOPED_TRACE(entry.path().string());
    clear_image_info_entries(lock_image_info_cache().table());
    auto info = read_image_info(entry.path());
    auto decoded = decode_image(entry.path());
    if (!info.ok() || !decoded.ok()) continue;
    bool decoded_alpha = has_alpha(decoded->picture.kind());
    if (std::string(decoded->format) == "avif") {
      const AvifContainerRead read = read_avif_container(entry.path());
      decoded_alpha = std::holds_alternative<AvifCodedImage>(read) && std::get<AvifCodedImage>(read).alpha.has_value();
    }
    EXPECT_EQ(info->hasAlpha, decoded_alpha);
    if (has_transparency(decoded->picture)) {
      EXPECT_TRUE(info->hasAlpha);
    }
    ++compared;
  }
  EXPECT_GE(compared, 30);
}

}  // namespace
}  // namespace korvane
