// The rebuild applied to EXIF blocks that exiftool wrote like a camera would, read back by
// exiftool in a JPEG: it must validate cleanly and show the patched fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/pixels/exif/rebuild_exif.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The JPEG with an APP1 EXIF segment holding `block`, placed after the JFIF segment.
Bytes jpeg_with_exif(const Bytes& jpeg, const Bytes& block) {
  // Offset 2 is just past the SOI marker. A JFIF length counts its own two bytes but not the
  // marker, so the segment ends at 4 plus that length. With the usual length of 16, the EXIF
  // segment goes in at offset 20.
  std::size_t at = 2;
  if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + (jpeg[4] << 8 | jpeg[5]);
  // The APP1 length covers its own two bytes, the six-byte Exif prefix and the block. It is stored
  // big-endian in 16 bits whatever the block's byte order, so the block may hold at most 65527
  // bytes.
  const std::size_t length = 2 + 6 + block.size();
  Bytes segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), block.begin(), block.end());
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
  return out;
}

// The parameter is both the byte-order mark expected at the start of the block and the part of the
// fixture's file name that selects it.
class CameraExif : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(ByteOrders, CameraExif, ::testing::Values("II", "MM"));

TEST_P(CameraExif, RebuiltBlockValidatesAndReadsBack) {
  if (!test::have_tool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  const std::string order = GetParam();
  const Bytes source = test::read_file_bytes(test::fixture_path("pixels-exif-" + order + ".exif"));
  ASSERT_GT(source.size(), 8u);
  ASSERT_EQ(std::string(source.begin(), source.begin() + 2), order);

  // The output size and the sRGB flag passed here come back below as ExifImageWidth 160,
  // ExifImageHeight 120, ColorSpace 1 and InteropIndex R98.
  auto rebuilt = rebuild_exif(source, 160, 120, true);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(std::string(rebuilt->begin(), rebuilt->begin() + 2), order);
  EXPECT_LT(rebuilt->size(), source.size());  // the thumbnail went with the tail

  test::TempDir dir;
  const auto file = dir / "rebuilt.jpg";
  test::write_file_bytes(file, jpeg_with_exif(test::read_file_bytes(test::fixture_path("pixels-exif-base.jpg")), *rebuilt));
  const auto validation = test::run_process({"exiftool", "-validate", "-warning", "-error", "-a", file.string()});
  ASSERT_EQ(validation.status, 0) << validation.err;
  // Comparing the whole output matters: a warning or error would print a further line and fail the
  // test even when exiftool exits with 0.
  EXPECT_EQ(validation.out, "Validate                        : OK\n");
  // With -n the values are printed as numbers, so Orientation reads 1 and not a phrase, and -G1
  // adds the IFD that holds the tag. The searches below depend on both and on the column padding.
  const auto result = test::run_process({"exiftool", "-a", "-G1", "-s", "-n", file.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string& out = result.out;
  EXPECT_NE(out.find("[IFD0]          Orientation                     : 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[ExifIFD]       ColorSpace                      : 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[ExifIFD]       ExifImageWidth                  : 160\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[ExifIFD]       ExifImageHeight                 : 120\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[InteropIFD]    InteropIndex                    : R98\n"), std::string::npos) << out;
  // From here to the GPS line the fields are ones the rebuild has no reason to change. Reading
  // them back shows that their value offsets still lead to the right bytes.
  EXPECT_NE(out.find("[IFD0]          Make                            : Korvane Test Camera\n"), std::string::npos);
  EXPECT_NE(out.find("[ExifIFD]       DateTimeOriginal                : 2024:05:06 07:08:09\n"), std::string::npos);
  EXPECT_NE(out.find("[ExifIFD]       UserComment                     : kept as it was\n"), std::string::npos);
  EXPECT_NE(out.find("[GPS]           GPSLatitude                     : 48.85\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("[IFD1]"), std::string::npos) << out;
  EXPECT_NE(out.find(order == "II" ? "ExifByteOrder                   : II" : "ExifByteOrder                   : MM"),
            std::string::npos) << out;
}

}  // namespace
}  // namespace korvane
