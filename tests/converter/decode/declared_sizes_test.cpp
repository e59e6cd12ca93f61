// Sizes a file declares but does not hold: chunks longer than the file or than any metadata
// block, and strips with no readable data. The decoders neither allocate by them nor turn them
// into silent blank pictures.
#include <gtest/gtest.h>

#include "converter/decode/decode_image.h"
#include "support/picture_bytes.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace b = test::bytes;
using b::Bytes;

std::string decode_failure(const std::filesystem::path& path) {
  auto decoded = decode_image(path);
  return decoded.ok() ? std::string("decoded") : error_user_text(decoded.error());
}

// An iTXt chunk holding an XMP packet.
Bytes xmp_chunk(const std::string& packet) {
  Bytes data;
  b::put_text(data, "XML:com.adobe.xmp");
  data.insert(data.end(), {0, 0, 0, 0, 0});
  b::put_text(data, packet);
  return b::png_chunk("iTXt", data);
}

TEST(DeclaredSizes, MetadataChunkPastTheMetadataLimitIsSkippedUnread) {
  test::TempDir dir;
  Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
  text.resize(16 * 1024 * 1024 + 8192, 'x');
  const auto path = dir / "big-text.png";
  test::write_file_bytes(path, b::png_file(1, 1, 8, 2, b::joined({b::png_chunk("tEXt", text), xmp_chunk("<x/>")})));
  auto decoded = decode_image(path);
  ASSERT_TRUE(decoded.ok()) << error_user_text(decoded.error());
  EXPECT_EQ(decoded->picture.width(), 1u);
  ASSERT_TRUE(decoded->metadata.xmp.has_value());  // the chunks after it are still read
  EXPECT_EQ(std::string(decoded->metadata.xmp->begin(), decoded->metadata.xmp->end()), "<x/>");
}

TEST(DeclaredSizes, ChunkLongerThanTheFile) {
  test::TempDir dir;
  const Bytes whole = b::png_chunk("zTXt", {'k', 0, 0, 0x78}, true, 0x7F000000);
  const Bytes cut(whole.begin(), whole.end() - 4);
  const auto before = dir / "before.png";
  test::write_file_bytes(before, b::joined({b::png_signature(), b::png_ihdr(1, 1, 8, 0), cut}));
  EXPECT_EQ(decode_failure(before),
            "Failed to decode image: Format error decoding Png: chunk data is longer than the rest of the file");

  // Behind complete image data the damaged tail costs nothing but the chunks in it.
  const auto after = dir / "after.png";
  test::write_file_bytes(after, b::joined({b::png_signature(), b::png_ihdr(1, 1, 8, 0), b::png_stored_idat({0, 7}), cut}));
  auto decoded = decode_image(after);
  ASSERT_TRUE(decoded.ok()) << error_user_text(decoded.error());
  EXPECT_EQ(decoded->picture.u8()[0], 7);
}

TEST(DeclaredSizes, TiffStripsWithoutDataFailTheDecode) {
  test::TempDir dir;
  const auto path = dir / "holes.tif";
  test::write_file_bytes(path, b::tiff_without_readable_pixels());
  const std::string text = decode_failure(path);
  EXPECT_EQ(text.rfind("Failed to decode image: Format error decoding Tiff: ", 0), 0u) << text;
}

}  // namespace
}  // namespace korvane
