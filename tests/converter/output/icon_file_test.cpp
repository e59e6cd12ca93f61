/*
 * Checks the pieces an icon file is made from: the list of sizes is sorted and validated, the
 * container is laid out byte by byte, and each picture is encoded as PNG. The container test reads
 * fields back at fixed offsets, while two further tests let external tools judge the output and
 * are skipped when the tool is absent. Failures are compared by their full user text.
 */
#include "converter/output/icon_file.h"

#include "converter/output/icon_png.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace korvane {
namespace {

std::uint32_t u16_at(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Bytes are little-endian. The top byte is cast first because it would otherwise be promoted to
  // a signed int, where shifting a value of 128 or more by 24 does not fit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(IconSizes, NormalisedOrRefused) {
  struct Case {
    std::vector<std::uint32_t> sizes;
    std::vector<std::uint32_t> expected;
    std::string error;
  };
  std::vector<std::uint32_t> thirty_three, forty_copies(40, 16), thirty_two;
  // Sizes 16 to 48 make 33, one too many, while the next list stops at 47 and holds exactly 32.
  for (std::uint32_t s = 16; s < 16 + 33; ++s) thirty_three.push_back(s);
  for (std::uint32_t s = 16; s < 16 + 32; ++s) thirty_two.push_back(s);
  // Duplicates are dropped before the limit is applied, so forty copies of 16 pass as one size.
  // With several bad sizes the first in the given order is reported: 300, not 8.
  const Case cases[] = {
      {{48, 16, 32, 16}, {16, 32, 48}, ""},
      {{256}, {256}, ""},
      {forty_copies, {16}, ""},
      {thirty_two, thirty_two, ""},
      {{}, {}, "Choose at least one icon size"},
      {{8}, {}, "Invalid icon size 8: sizes must be between 16 and 256 pixels"},
      {{32, 300, 8}, {}, "Invalid icon size 300: sizes must be between 16 and 256 pixels"},
      {thirty_three, {}, "Too many icon sizes (33); at most 32"},
  };
  for (const auto& c : cases) {
    auto got = normalize_icon_sizes(c.sizes);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << error_user_text(got.error());
      EXPECT_EQ(*got, c.expected);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(error_user_text(got.error()), c.error);
    }
  }
}

TEST(IconContainer, HeaderDirectoryAndData) {
  std::vector<IconEntry> entries = {{16, {1, 2, 3}}, {32, {4, 5}}, {256, {6}}};
  auto bytes = write_ico_container(entries);
  ASSERT_TRUE(bytes.ok());
  const auto& b = *bytes;
  // A 6-byte header, three 16-byte records and 3 + 2 + 1 data bytes make 60.
  ASSERT_EQ(b.size(), 6u + 16 * 3 + 6);
  EXPECT_EQ(u16_at(b, 0), 0u);
  EXPECT_EQ(u16_at(b, 2), 1u);
  EXPECT_EQ(u16_at(b, 4), 3u);
  // Width and height have one byte each, so 256 does not fit and is stored as 0.
  const std::uint32_t widths[] = {16, 32, 0};
  const std::uint32_t sizes[] = {3, 2, 1};
  // Data starts after the records at 6 + 48 = 54; each later offset adds the previous length,
  // giving 57 and 59.
  const std::uint32_t offsets[] = {54, 57, 59};
  for (int i = 0; i < 3; ++i) {
    const std::size_t rec = 6 + 16 * i;
    EXPECT_EQ(b[rec], widths[i]);
    EXPECT_EQ(b[rec + 1], widths[i]);
    EXPECT_EQ(b[rec + 2], 0u);
    EXPECT_EQ(b[rec + 3], 0u);
    EXPECT_EQ(u16_at(b, rec + 4), 0u);   // planes
    EXPECT_EQ(u16_at(b, rec + 6), 32u);  // bits per pixel
    EXPECT_EQ(u32_at(b, rec + 8), sizes[i]);
    EXPECT_EQ(u32_at(b, rec + 12), offsets[i]);
  }
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 54, b.end()), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(IconContainer, OtherToolsReadTheEntries) {
  if (!test::have_tool("identify-im6.q16")) GTEST_SKIP() << "ImageMagick missing";
  std::vector<IconEntry> entries;
  for (std::uint32_t size : {16u, 32u, 256u}) {
    entries.push_back({size, test::read_file_bytes(test::fixture_path("output-icon-" + std::to_string(size) + ".png"))});
  }
  auto bytes = write_ico_container(entries);
  ASSERT_TRUE(bytes.ok());
  test::TempDir dir;
  test::write_file_bytes(dir / "favicon.ico", *bytes);
  const auto result = test::run_process({"identify-im6.q16", "-format", "%m %wx%h\n", (dir / "favicon.ico").string()});
  EXPECT_EQ(result.status, 0) << result.err;
  // ImageMagick names each entry by its PNG coding.
  EXPECT_EQ(result.out, "PNG 16x16\nPNG 32x32\nPNG 256x256\n");
}

TEST(IconPng, OpaqueEntriesStayRgba) {
  if (!test::have_tool("pngcheck")) GTEST_SKIP() << "pngcheck missing";
  Picture picture(PixelKind::Rgba8, 3, 2);
  // Every fourth byte is alpha, set to 255 throughout. An encoder that drops unneeded alpha would
  // write plain RGB here, which the 32-bit check below would catch.
  for (std::size_t i = 0; i < picture.byte_size(); ++i) picture.data()[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(i * 10);
  auto png = encode_icon_png(picture);
  ASSERT_TRUE(png.ok()) << error_user_text(png.error());
  test::TempDir dir;
  test::write_file_bytes(dir / "entry.png", *png);
  const auto check = test::run_process({"pngcheck", (dir / "entry.png").string()});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("3x2, 32-bit RGB+alpha"), std::string::npos) << check.out;

  // A picture without alpha is refused, not converted, so callers must supply RGBA.
  auto wrong = encode_icon_png(Picture(PixelKind::Rgb8, 2, 2));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(error_user_text(wrong.error()), "Failed to encode icon entry: not an 8-bit RGBA picture");
}

}  // namespace
}  // namespace korvane
