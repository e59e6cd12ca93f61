/*
 * Checks encode_jpeg at two levels. segments_of walks the marker segments in memory, which lets
 * tests count, order and measure metadata blocks and read the quantisation tables; saved files go
 * to ImageMagick and exiftool for pixels, sampling and tags. Encodes that must succeed go through
 * encode_ok, while the size-limit tests call encode_jpeg directly to read the error.
 */
#include <gtest/gtest.h>

#include "converter/encode/jpeg_encoder.h"
#include "encode_test_support.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::fixture_bytes;
using test::fixture_picture;
using test::save;
using test::solid_picture;
using test::TempDir;
using test::tool_output;
using test::view;

// The payload starts after the marker and its two length bytes, so index 0 is the segment's first
// content byte.
struct Segment {
  int marker;
  std::vector<std::uint8_t> payload;
};

// The marker segments before the first scan.
std::vector<Segment> segments_of(const std::vector<std::uint8_t>& jpeg) {
  std::vector<Segment> out;
  std::size_t pos = 2;
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
    const int marker = jpeg[pos + 1];
    const std::size_t length = std::size_t{jpeg[pos + 2]} << 8 | jpeg[pos + 3];
    // The length field counts its own two bytes: a length of 16 leaves 14 bytes of payload, from
    // pos + 4 up to pos + 18.
    out.push_back({marker, std::vector<std::uint8_t>(jpeg.begin() + pos + 4, jpeg.begin() + pos + 2 + length)});
    // 0xDA starts a scan. Entropy-coded data without a length follows its header, so the walk must
    // stop here, with the scan header as the last entry.
    if (marker == 0xDA) break;
    pos += 2 + length;
  }
  return out;
}

std::vector<Segment> app_segments(const std::vector<std::uint8_t>& jpeg) {
  std::vector<Segment> apps;
  // The range-for keeps the returned vector alive during the loop, so its segments can be moved
  // out. Markers 0xE0 to 0xEF are APP0 to APP15.
  for (auto& s : segments_of(jpeg)) {
    if (s.marker >= 0xE0 && s.marker <= 0xEF) apps.push_back(std::move(s));
  }
  return apps;
}

EncodedOutput encode_ok(const Picture& picture, std::uint8_t quality, ChromaSubsampling chroma,
                        const EncodeMetadata& metadata = {}) {
  auto result = encode_jpeg(picture, quality, chroma, metadata);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : error_user_text(result.error()));
  return std::move(result).value();
}

// 65536 is the first side that doesn't fit the 16-bit size fields of a JPEG frame header. The
// expected text is the converter's own, without the prefix used for library failures.
TEST(JpegEncoder, RefusesSidesOf65536AndMore) {
  const auto result = encode_jpeg(Picture(PixelKind::Rgb8, 65536, 1), 80, ChromaSubsampling::Yuv420, {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_user_text(result.error()),
            "JPG cannot store images larger than 65535 \u00d7 65535 pixels (this one would be 65536 "
            "\u00d7 1). Choose a smaller size.");
}

TEST(JpegEncoder, EncoderFailuresCarryTheEncodersText) {
  // libjpeg stops at 65500 pixels a side.
  const auto result = encode_jpeg(solid_picture(PixelKind::L8, 65501, 1, {0}), 80, ChromaSubsampling::Yuv420, {});
  // 65501 is within the 65535 limit tested above, so the refusal comes from libjpeg, whose text
  // follows a fixed prefix.
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_user_text(result.error()),
            "JPEG encoding failed: Maximum supported image dimension is 65500 pixels");
}

TEST(JpegEncoder, QualityIsClampedToOneToHundred) {
  EXPECT_EQ(jpeg_quality(0), 1);
  EXPECT_EQ(jpeg_quality(255), 100);
  EXPECT_EQ(jpeg_quality(85), 85);
  const Picture photo = fixture_picture("encode-photo.pam");
  const auto yuv = ChromaSubsampling::Yuv420;
  EXPECT_EQ(encode_ok(photo, 0, yuv).bytes, encode_ok(photo, 1, yuv).bytes);
  EXPECT_EQ(encode_ok(photo, 255, yuv).bytes, encode_ok(photo, 100, yuv).bytes);
  // The standard luminance table scaled by quality: at 100 every entry is 1, at 1 every
  // entry is clamped to 255 (baseline), at 50 it is the table itself (first entry 16).
  auto first_luma_entry = [](const std::vector<std::uint8_t>& jpeg) {
    for (const auto& s : segments_of(jpeg)) {
      // payload[0] holds the table's precision and id, so the entries begin at index 1. The first
      // 0xDB segment is taken as the luminance table.
      if (s.marker == 0xDB) return static_cast<int>(s.payload[1]);
    }
    return -1;
  };
  // libjpeg scales the table by 200 - 2q percent from quality 50 up and by 5000 / q percent below.
  // Quality 100 gives 0, raised to 1; quality 1 gives 16 * 50 = 800, cut to 255.
  EXPECT_EQ(first_luma_entry(encode_ok(photo, 100, yuv).bytes), 1);
  EXPECT_EQ(first_luma_entry(encode_ok(photo, 1, yuv).bytes), 255);
  EXPECT_EQ(first_luma_entry(encode_ok(photo, 50, yuv).bytes), 16);
}

TEST(JpegEncoder, JfifVersionDensityAndChromaSampling) {
  TempDir dir;
  Picture opaque = solid_picture(PixelKind::Rgba8, 48, 32, {30, 140, 220, 255});
  const struct {
    ChromaSubsampling chroma;
    const char* sampling;
  } cases[] = {{ChromaSubsampling::Yuv444, "1x1,1x1,1x1"},
               {ChromaSubsampling::Yuv422, "2x1,1x1,1x1"},
               {ChromaSubsampling::Yuv420, "2x2,1x1,1x1"}};
  // Factors are horizontal by vertical for each component: "2x1" gives luma twice as many samples
  // across as chroma, and "2x2" twice as many down as well.
  for (const auto& c : cases) {
    const auto path = save(dir.path(), "sampling.jpg", encode_ok(opaque, 90, c.chroma).bytes);
    EXPECT_EQ(tool_output({"/usr/bin/identify-im6.q16", "-format", "%[jpeg:sampling-factor]", path.string()}),
              c.sampling);
  }
  const auto path = save(dir.path(), "jfif.jpg", encode_ok(opaque, 90, ChromaSubsampling::Yuv420).bytes);
  const std::string verbose = tool_output({"exiftool", "-v2", path.string()});
  // Version bytes 1 and 2 stand for JFIF 1.02. Unit 0 makes the 1:1 densities a pixel aspect ratio
  // rather than a resolution.
  EXPECT_NE(verbose.find("JFIFVersion = 1 2"), std::string::npos) << verbose;
  EXPECT_NE(verbose.find("ResolutionUnit = 0"), std::string::npos);
  EXPECT_NE(verbose.find("XResolution = 1"), std::string::npos);
  EXPECT_NE(verbose.find("YResolution = 1"), std::string::npos);
}

TEST(JpegEncoder, TransparencyIsLaidOnWhite) {
  TempDir dir;
  // Half-transparent red becomes (255, 127, 127); fully transparent anything becomes white.
  Picture picture = solid_picture(PixelKind::Rgba8, 16, 16, {255, 0, 0, 128});
  // The first 128 pixels are the top eight of 16 rows. With 4:4:4 the border falls between 8 x 8
  // blocks, so the halves don't bleed into each other.
  for (std::size_t p = 0; p < 128; ++p) {
    picture.u8()[4 * p] = 12;
    picture.u8()[4 * p + 1] = 200;
    picture.u8()[4 * p + 3] = 0;
  }
  const auto path = save(dir.path(), "white.jpg", encode_ok(picture, 100, ChromaSubsampling::Yuv444).bytes);
  const auto decoded_path = dir / "white.pam";
  test::run_process({"/usr/bin/convert-im6.q16", path.string(), "-depth", "8", "PAM:" + decoded_path.string()});
  const Picture decoded = test::read_pam(decoded_path);
  ASSERT_EQ(decoded.kind(), PixelKind::Rgb8);
  const std::uint8_t* top = decoded.u8();                 // transparent half
  // Pixel 255 is the last of 256. Over white, alpha 128 leaves 255 * 127 / 255 = 127 in green and
  // blue, while red stays 255.
  const std::uint8_t* bottom = decoded.u8() + 3 * 255;    // half-transparent red
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(top[c], 255, 1) << c;
  EXPECT_NEAR(bottom[0], 255, 2);
  EXPECT_NEAR(bottom[1], 127, 2);
  EXPECT_NEAR(bottom[2], 127, 2);

  // The fixture's soft-edged disc matches ImageMagick's own flattening onto white.
  const auto disc = save(dir.path(), "disc.jpg",
                         encode_ok(fixture_picture("encode-alpha.pam"), 95, ChromaSubsampling::Yuv444).bytes);
  EXPECT_GT(test::psnr(test::fixture_path("encode-alpha-on-white.pam"), disc), 38.0);
}

TEST(JpegEncoder, GreyKindsStayOneComponent) {
  TempDir dir;
  for (const char* name : {"encode-grey.pam", "encode-grey-alpha.pam"}) {
    const Picture grey = fixture_picture(name);
    const auto path = save(dir.path(), "grey.jpg", encode_ok(grey, 90, ChromaSubsampling::Yuv420).bytes);
    EXPECT_EQ(test::exiftool_tag(path, "ColorComponents"), "1") << name;
  }
  // Transparent grey: the transparent parts are white.
  Picture la = solid_picture(PixelKind::La16, 8, 8, {0, 0});
  const auto path = save(dir.path(), "la16.jpg", encode_ok(la, 90, ChromaSubsampling::Yuv420).bytes);
  // The samples are black under zero alpha, so a minimum of 255 shows that alpha was applied and
  // not just dropped.
  EXPECT_EQ(tool_output({"/usr/bin/convert-im6.q16", path.string(), "-format", "%[fx:minima.r*255]", "info:"}), "255");
}

TEST(JpegEncoder, PhotoQuality) {
  TempDir dir;
  const auto source = test::fixture_path("encode-photo.pam");
  const Picture photo = fixture_picture("encode-photo.pam");
  const Picture photo16 = fixture_picture("encode-photo16.pam");
  const auto q90 = save(dir.path(), "q90.jpg", encode_ok(photo, 90, ChromaSubsampling::Yuv420).bytes);
  const auto q60 = save(dir.path(), "q60.jpg", encode_ok(photo, 60, ChromaSubsampling::Yuv420).bytes);
  // The 16-bit photo is measured against the 8-bit source, so its score covers the depth reduction
  // as well as the coding.
  const auto deep = save(dir.path(), "deep.jpg", encode_ok(photo16, 90, ChromaSubsampling::Yuv444).bytes);
  EXPECT_GT(test::psnr(source, q90), 36.0);
  EXPECT_GT(test::psnr(source, q60), 31.0);
  EXPECT_GT(test::psnr(source, deep), 38.0);
}

std::vector<std::uint8_t> photoshop_iptc_block() {
  // One 8BIM resource 0x0404 holding an IPTC dataset 2:05 (object name).
  const std::string name = "Encoder IPTC";
  // The explicit length keeps the zero bytes. These 11 bytes are the tag, the id, an empty name
  // and the upper three bytes of the four-byte size; the next line adds the lowest one, 5 + 12 =
  // 17.
  std::string block = std::string("8BIM\x04\x04\0\0\0\0\0", 11);
  block += static_cast<char>(5 + name.size());
  block += std::string("\x1C\x02\x05\0", 4);
  block += static_cast<char>(name.size());
  block += name;
  // Resource data is padded to an even length: 12 + 17 = 29 bytes gain one zero, which the size
  // field doesn't count.
  if (block.size() % 2 != 0) block += '\0';
  return std::vector<std::uint8_t>(block.begin(), block.end());
}

TEST(JpegEncoder, MetadataSegmentsInTheirOrderAndReadableByExiftool) {
  TempDir dir;
  const auto exif = fixture_bytes("encode-exif-ii.bin");
  const auto xmp = fixture_bytes("encode-packet.xmp");
  const auto icc = test::srgb_icc_profile();
  const auto iptc = photoshop_iptc_block();
  const auto out = encode_ok(fixture_picture("encode-photo.pam"), 85, ChromaSubsampling::Yuv420,
                             EncodeMetadata{view(exif), view(icc), view(xmp), view(iptc)});
  EXPECT_TRUE(out.exifEmbedded && out.iccEmbedded && out.xmpEmbedded && out.iptcEmbedded);
  const auto apps = app_segments(out.bytes);
  // Five segments means that the sRGB profile fits a single APP2 chunk. Exif and XMP share marker
  // 0xE1, so their identifiers tell them apart.
  ASSERT_EQ(apps.size(), 5u);
  EXPECT_EQ(apps[0].marker, 0xE0);
  EXPECT_EQ(std::string(apps[0].payload.begin(), apps[0].payload.begin() + 5), std::string("JFIF\0", 5));
  EXPECT_EQ(apps[1].marker, 0xE1);
  EXPECT_EQ(std::string(apps[1].payload.begin(), apps[1].payload.begin() + 6), std::string("Exif\0\0", 6));
  EXPECT_EQ(apps[2].marker, 0xE1);
  EXPECT_EQ(std::string(apps[2].payload.begin(), apps[2].payload.begin() + 29),
            std::string("http://ns.adobe.com/xap/1.0/\0", 29));
  EXPECT_EQ(apps[3].marker, 0xE2);
  EXPECT_EQ(apps[4].marker, 0xED);
  EXPECT_EQ(std::string(apps[4].payload.begin(), apps[4].payload.begin() + 14), std::string("Photoshop 3.0\0", 14));

  const auto path = save(dir.path(), "meta.jpg", out.bytes);
  const std::string tags = tool_output({"exiftool", "-s3", "-Make", "-XMP-dc:Title", "-ProfileDescription",
                                        "-IPTC:ObjectName", "-JFIFVersion", path.string()});
  EXPECT_EQ(tags, "KorvaneTest\nKorvane encoder test\nsRGB built-in\nEncoder IPTC\n1.02\n");
}

TEST(JpegEncoder, BlocksOverTheirLimitsAreLeftOut) {
  const Picture picture = solid_picture(PixelKind::Rgb8, 8, 8, {50, 60, 70});
  const auto yuv = ChromaSubsampling::Yuv420;
  struct Case {
    const char* name;
    std::size_t exif, xmp, icc, iptc;
    bool exif_in, xmp_in, icc_in, iptc_in;
  };
  // A segment holds at most 65535 - 2 = 65533 bytes, identifier included: Exif gets 65533 - 6 =
  // 65527, XMP 65533 - 29 = 65504 and IPTC 65533 - 14 = 65519. A profile may fill 254 chunks of
  // 65519 bytes, 16641826 in total.
  const Case cases[] = {
      {"at the limits", 65527, 65504, 0, 65519, true, true, false, true},
      {"one byte over", 65528, 65505, 0, 65520, false, false, false, false},
      {"largest profile", 0, 0, 16641826, 0, false, false, true, false},
      {"profile one byte over", 0, 0, 16641827, 0, false, false, false, false},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> exif(c.exif, 'e'), xmp(c.xmp, 'x'), icc(c.icc, 'i'), iptc(c.iptc, 'p');
    // The aggregate takes ICC before XMP, unlike the order of the sizes in Case.
    EncodeMetadata metadata{view(exif), view(icc), view(xmp), view(iptc)};
    const auto out = encode_ok(picture, 80, yuv, metadata);
    EXPECT_EQ(out.exifEmbedded, c.exif_in) << c.name;
    EXPECT_EQ(out.xmpEmbedded, c.xmp_in) << c.name;
    EXPECT_EQ(out.iccEmbedded, c.icc_in) << c.name;
    EXPECT_EQ(out.iptcEmbedded, c.iptc_in) << c.name;
    // The leading 1 is the JFIF segment, and the flags add 0 or 1, so the largest profile gives 1
    // + 254 = 255.
    std::size_t expected = 1 + c.exif_in + c.xmp_in + c.iptc_in + (c.icc_in ? 254 : 0);
    EXPECT_EQ(app_segments(out.bytes).size(), expected) << c.name;
  }
}

TEST(JpegEncoder, IccProfileIsSplitIntoNumberedChunks) {
  // 65520 is one byte more than a chunk holds, so the second chunk carries a single byte.
  std::vector<std::uint8_t> icc(65520);
  for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<std::uint8_t>(i * 7);
  EncodeMetadata metadata;
  metadata.icc = view(icc);
  const auto out = encode_ok(solid_picture(PixelKind::Rgb8, 8, 8, {1, 2, 3}), 80, ChromaSubsampling::Yuv420, metadata);
  const auto apps = app_segments(out.bytes);
  ASSERT_EQ(apps.size(), 3u);
  std::vector<std::uint8_t> joined;
  for (int i = 1; i <= 2; ++i) {
    // apps[0] is the JFIF segment, so i serves both as the index and as the chunk's number, which
    // counts from 1.
    const auto& s = apps[static_cast<std::size_t>(i)];
    EXPECT_EQ(s.marker, 0xE2);
    EXPECT_EQ(std::string(s.payload.begin(), s.payload.begin() + 12), std::string("ICC_PROFILE\0", 12));
    EXPECT_EQ(s.payload[12], i);
    EXPECT_EQ(s.payload[13], 2);
    // The profile data starts at 14, after the twelve-byte identifier, the chunk number and the
    // chunk count.
    joined.insert(joined.end(), s.payload.begin() + 14, s.payload.end());
  }
  EXPECT_EQ(apps[1].payload.size(), 14u + 65519u);
  EXPECT_EQ(apps[2].payload.size(), 14u + 1u);
  EXPECT_EQ(joined, icc);
}

}  // namespace
}  // namespace korvane
