/*
 * Feeds read_avif_header small buffers built box by box, then whole encoded fixture files, and
 * checks the fields it reports. In the built cases file_with wraps a list of properties, and
 * optionally an iinf box, in an ftyp and a meta box, so a test names just the boxes that matter to
 * it. The answer is an optional that stays empty when no usable picture size is found, so presence
 * is asserted before the fields are read.
 */
#include "converter/decode/avif/avif_header.h"

#include <gtest/gtest.h>

#include "avif_box_builder.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::Bytes;
using test::box;
using test::full_box;

Bytes file_with(std::initializer_list<Bytes> properties, const Bytes& iinf = {}) {
  return test::cat({test::ftyp_avif(), test::meta({iinf, test::iprp(properties)})});
}

// The areas are 307200 and 2073600, and both orders are tried so that position cannot decide the
// winner. At 100x200 against 200x100 both areas are 20000 and the property listed first is kept,
// hence width 100.
TEST(AvifHeader, LargestIspeWinsAndFirstOfEqualAreas) {
  for (const bool small_first : {true, false}) {
    const Bytes a = test::ispe(640, 480);
    const Bytes b = test::ispe(1920, 1080);
    const auto info = read_avif_header(small_first ? file_with({a, b}) : file_with({b, a}));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 1920u);
    EXPECT_EQ(info->height, 1080u);
  }
  const auto info = read_avif_header(file_with({test::ispe(100, 200), test::ispe(200, 100)}));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 100u);
}

// A zero width, or a body of 7 bytes where two 32-bit sizes need 8, leaves no usable ispe. The
// last meta has 3 payload bytes, one short of its version and flags.
TEST(AvifHeader, NoUsableIspeGivesNothing) {
  EXPECT_FALSE(read_avif_header(file_with({test::ispe(0, 480)})));
  EXPECT_FALSE(read_avif_header(file_with({full_box("ispe", 0, 0, Bytes(7, 1))})));
  EXPECT_FALSE(read_avif_header(test::ftyp_avif()));
  EXPECT_FALSE(read_avif_header(test::cat({test::ftyp_avif(), test::meta({})})));
  EXPECT_FALSE(read_avif_header(test::cat({test::ftyp_avif(), box("meta", {0, 0, 0})})));
}

TEST(AvifHeader, RotationMirrorDepthAndAlpha) {
  // The first pixi byte is the channel count. The third property declares zero channels, so its
  // trailing 16 must not be taken as a depth.
  const Bytes pixi_10 = full_box("pixi", 0, 0, {3, 10, 10, 10});
  const Bytes pixi_12 = full_box("pixi", 0, 0, {1, 12});
  const Bytes pixi_empty = full_box("pixi", 0, 0, {0, 16});
  const Bytes alpha = full_box("auxC", 0, 0, Bytes{'u', 'r', 'n', ':', 'x', ':', 'a', 'l', 'p', 'h', 'a', 0});
  // The low two bits of 0x05 give rotation 1 and the low bit of 0x03 gives mirror axis 1; the
  // higher bits must be masked away.
  const auto info = read_avif_header(file_with({test::ispe(4, 2), box("irot", {0x05}), box("imir", {0x03}),
                                                pixi_10, pixi_12, pixi_empty, alpha}));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->rotation, 1);
  EXPECT_TRUE(info->hasMirror);
  EXPECT_EQ(info->mirrorAxis, 1);
  EXPECT_TRUE(info->hasBitDepth);
  EXPECT_EQ(info->bitDepth, 12);
  EXPECT_TRUE(info->hasAlpha);
}

TEST(AvifHeader, DepthAuxiliaryIsNotAlpha) {
  std::string depth_urn = "urn:mpeg:hevc:2015:auxid:2";
  Bytes body(depth_urn.begin(), depth_urn.end());
  body.push_back(0);
  const auto info = read_avif_header(file_with({test::ispe(4, 2), full_box("auxC", 0, 0, body)}));
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->hasAlpha);
  EXPECT_FALSE(info->hasMirror);
  EXPECT_EQ(info->rotation, 0);
  EXPECT_FALSE(info->hasBitDepth);
}

TEST(AvifHeader, ItemTypesFromIinf) {
  const Bytes iinf = test::iinf({test::infe(1, "av01"), test::infe(2, "Exif"), test::infe(3, "mime", "text/plain")});
  const auto info = read_avif_header(file_with({test::ispe(4, 2)}, iinf));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->hasExifItem);
  EXPECT_TRUE(info->hasXmpItem);  // any mime item counts here
}

// Cutting 3 bytes leaves the meta size pointing past the buffer, so the box is dropped although
// its ispe was nearly complete.
TEST(AvifHeader, MetaPastTheHeadIsNotSeen) {
  Bytes file = file_with({test::ispe(4, 2)});
  file.resize(file.size() - 3);
  EXPECT_FALSE(read_avif_header(file));
}

TEST(AvifHeader, RealFilesFromTheEncoder) {
  struct Case {
    const char* file;
    std::uint8_t rotation;
    bool mirror;
    std::uint8_t axis;
    bool alpha;
    std::uint8_t depth;
  };
  for (const Case& c : {Case{"avif-irot1.avif", 1, false, 0, false, 8},
                        Case{"avif-irot3-imir1.avif", 3, true, 1, false, 8},
                        Case{"avif-imir0.avif", 0, true, 0, false, 8},
                        Case{"avif-10-alpha.avif", 0, false, 0, true, 10},
                        Case{"avif-12-alpha.avif", 0, false, 0, true, 12}}) {
    SCOPED_TRACE(c.file);
    const auto bytes = test::read_file_bytes(test::fixture_path(c.file));
    const auto info = read_avif_header(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 64u);
    EXPECT_EQ(info->height, 48u);
    EXPECT_EQ(info->rotation, c.rotation);
    EXPECT_EQ(info->hasMirror, c.mirror);
    // The axis has a meaning only when a mirror is present, so it is not compared otherwise.
    if (c.mirror) {
      EXPECT_EQ(info->mirrorAxis, c.axis);
    }
    EXPECT_EQ(info->hasAlpha, c.alpha);
    EXPECT_EQ(info->bitDepth, c.depth);
  }
  const auto meta = read_avif_header(test::read_file_bytes(test::fixture_path("avif-meta.avif")));
  ASSERT_TRUE(meta);
  EXPECT_TRUE(meta->hasExifItem);
  EXPECT_TRUE(meta->hasXmpItem);
}

}  // namespace
}  // namespace korvane
