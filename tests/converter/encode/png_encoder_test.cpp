/*
 * Encodes small pictures to PNG and checks the result twice: by reading header bytes and chunk
 * types straight from the memory buffer, and by saving the file for outside tools to decode or
 * validate. A picture goes through encode_ok, its bytes through png_chunk_types or save, and
 * decoded files come back as PAM for comparison with the source. The metadata tests also compare
 * the embedded flags with what is really in the file. The last test calls the XMP insertion step
 * directly, because its refusals depend on the input bytes and the packet length.
 */
#include <gtest/gtest.h>

#include "converter/encode/png_encoder.h"
#include "encode_test_support.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::fixture_bytes;
using test::fixture_picture;
using test::png_chunk_types;
using test::save;
using test::solid_picture;
using test::TempDir;
using test::tool_output;
using test::view;
using Types = std::vector<std::string>;

// A failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The ternary keeps error() from being called on a success, as the message is streamed only
// when the check fails but must be valid for both outcomes.
EncodedOutput encode_ok(const Picture& picture, const EncodeMetadata& metadata = {}) {
  auto result = encode_png(picture, metadata);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : error_user_text(result.error()));
  return std::move(result).value();
}

TEST(PngEncoder, SampleLayoutByKindAndTransparency) {
  struct Case {
    PixelKind kind;
    std::vector<double> opaque;
    std::vector<double> clear;  // a pixel that is not opaque (empty: no alpha channel)
    int depth;
    int colour_type_opaque;
    int colour_type_transparent;
  };
  // PNG colour types: 0 grey, 2 RGB, 4 grey and alpha, 6 RGBA.
  const Case cases[] = {
      {PixelKind::L8, {9}, {}, 8, 0, 0},
      {PixelKind::La8, {9, 255}, {9, 3}, 8, 0, 4},
      {PixelKind::Rgb8, {1, 2, 3}, {}, 8, 2, 2},
      {PixelKind::Rgba8, {1, 2, 3, 255}, {1, 2, 3, 0}, 8, 2, 6},
      {PixelKind::L16, {900}, {}, 16, 0, 0},
      {PixelKind::La16, {900, 65535}, {900, 1}, 16, 0, 4},
      {PixelKind::Rgb16, {1, 2, 3}, {}, 16, 2, 2},
      {PixelKind::Rgba16, {1, 2, 3, 65535}, {1, 2, 3, 9}, 16, 2, 6},
      {PixelKind::Rgb32F, {0.1, 0.2, 0.3}, {}, 16, 2, 2},
      {PixelKind::Rgba32F, {0.1, 0.2, 0.3, 1.0}, {0.1, 0.2, 0.3, 0.5}, 16, 2, 6},
  };
  // A kind without alpha runs once, so its colour_type_transparent is not read. A kind with alpha
  // runs twice, and the opaque pass expects the alpha channel to be dropped: La8 with {9, 255}
  // gives colour type 0, with {9, 3} it gives 4.
  for (const auto& c : cases) {
    for (bool transparent : {false, true}) {
      if (transparent && c.clear.empty()) continue;
      const Picture picture = solid_picture(c.kind, 5, 3, transparent ? c.clear : c.opaque);
      const auto out = encode_ok(picture);
      // The signature takes 8 bytes, the IHDR length and type 8 more, width and height another 8,
      // so bit depth is at 24 and colour type at 25. The size check keeps both reads inside the
      // buffer.
      ASSERT_GT(out.bytes.size(), 26u);
      EXPECT_EQ(out.bytes[24], c.depth) << pixel_kind_name(c.kind) << transparent;
      EXPECT_EQ(out.bytes[25], transparent ? c.colour_type_transparent : c.colour_type_opaque)
          << pixel_kind_name(c.kind) << transparent;
      // The output kind equals the input kind only if nothing has to change: float kinds become
      // 16-bit, and opaque alpha kinds lose a channel. Opaque Rgba8 therefore expects false, while
      // L8, which has no clear pixel, expects true.
      EXPECT_EQ(png_output_kind(c.kind, transparent) == c.kind,
                (c.kind != PixelKind::Rgb32F && c.kind != PixelKind::Rgba32F) && (transparent || c.clear.empty()));
    }
  }
}

TEST(PngEncoder, SamplesSurviveExactlyIncluding16BitBigEndian) {
  TempDir dir;
  for (const char* name : {"encode-photo.pam", "encode-photo16.pam", "encode-alpha16.pam", "encode-grey-alpha.pam"}) {
    const Picture source = fixture_picture(name);
    const auto path = save(dir.path(), "out.png", encode_ok(source).bytes);
    // A single sample off by one in a 16-bit picture already gives a finite PSNR far below 1000
    // dB, so this threshold accepts only identical pictures.
    EXPECT_GE(test::psnr(test::fixture_path(name), path), 1000.0) << name;
    const auto back = dir / "back.pam";
    test::run_process({"/usr/bin/convert-im6.q16", path.string(), "PAM:" + back.string()});
    const Picture decoded = test::read_pam(back);
    // PNG stores 16-bit samples high byte first. Bytes left in the wrong order would turn 900
    // (0x0384) into 33795 (0x8403), which the direct comparison catches. The sizes must match
    // first, or std::equal could read past the decoded data.
    if (bytes_per_sample(source.kind()) == 2) {
      ASSERT_EQ(decoded.byte_size(), source.byte_size()) << name;
      EXPECT_TRUE(std::equal(source.data(), source.data() + source.byte_size(), decoded.data())) << name;
    }
  }
}

TEST(PngEncoder, FloatSamplesBecome16Bits) {
  TempDir dir;
  // The alpha of 0.25 keeps the picture from counting as opaque, so four channels reach the file
  // and the Rgba16 check below can hold.
  const auto out = encode_ok(solid_picture(PixelKind::Rgba32F, 2, 2, {0.5, 1.0, 0.0, 0.25}));
  const auto path = save(dir.path(), "float.png", out.bytes);
  const auto back = dir / "float.pam";
  test::run_process({"/usr/bin/convert-im6.q16", path.string(), "PAM:" + back.string()});
  const Picture decoded = test::read_pam(back);
  ASSERT_EQ(decoded.kind(), PixelKind::Rgba16);
  // Samples are scaled by 65535 and rounded to nearest: 0.5 gives 32767.5 and becomes 32768, and
  // 0.25 gives 16383.75 and becomes 16384. Truncation would yield 32767 and 16383.
  EXPECT_EQ(decoded.u16()[0], 32768);
  EXPECT_EQ(decoded.u16()[1], 65535);
  EXPECT_EQ(decoded.u16()[2], 0);
  EXPECT_EQ(decoded.u16()[3], 16384);
}

TEST(PngEncoder, MetadataChunksWithXmpSecond) {
  TempDir dir;
  const auto exif = fixture_bytes("encode-exif-mm.bin");
  const auto xmp = fixture_bytes("encode-packet.xmp");
  const auto icc = test::srgb_icc_profile();
  const std::vector<std::uint8_t> iptc = {1, 2, 3};
  // The fields are filled by position: Exif, ICC, XMP, IPTC. IPTC is supplied although it is not
  // embedded, to show that its flag stays false even when data was given.
  const auto out = encode_ok(fixture_picture("encode-alpha.pam"), EncodeMetadata{view(exif), view(icc), view(xmp), view(iptc)});
  EXPECT_TRUE(out.exifEmbedded && out.iccEmbedded && out.xmpEmbedded);
  EXPECT_FALSE(out.iptcEmbedded);
  const Types types = png_chunk_types(out.bytes);
  ASSERT_GE(types.size(), 5u);
  EXPECT_EQ(types[0], "IHDR");
  EXPECT_EQ(types[1], "iTXt");
  EXPECT_EQ(types[2], "iCCP");
  EXPECT_NE(std::find(types.begin(), types.end(), "eXIf"), types.end());
  EXPECT_EQ(types.back(), "IEND");

  const auto path = save(dir.path(), "meta.png", out.bytes);
  const std::string check = tool_output({"pngcheck", "-v", path.string()});
  EXPECT_NE(check.find("No errors detected"), std::string::npos) << check;
  // pngcheck gives the offset of the chunk type: the chunk starts 4 bytes earlier, at 33.
  EXPECT_NE(check.find("chunk iTXt at offset 0x00025"), std::string::npos) << check;
  EXPECT_EQ(std::count(types.begin(), types.end(), "eXIf"), 1);
  // With -s3 exiftool prints bare values, one per line, so the three metadata blocks are checked
  // in one string: Make from Exif, the title from XMP and the description from the ICC profile.
  const std::string tags = tool_output({"exiftool", "-s3", "-Make", "-XMP-dc:Title", "-ProfileDescription", path.string()});
  EXPECT_EQ(tags, "KorvaneTest\nKorvane encoder test\nsRGB built-in\n");
}

TEST(PngEncoder, XmpThatIsNotUtf8IsLeftOut) {
  // 0xC3 opens a two-byte UTF-8 sequence whose second byte must lie in 0x80 to 0xBF; 0x28 does
  // not. iTXt text has to be UTF-8, so the packet is dropped while the encoding itself still
  // succeeds.
  const std::vector<std::uint8_t> xmp = {'<', 'x', 0xC3, 0x28, '>'};
  EncodeMetadata metadata;
  metadata.xmp = view(xmp);
  const auto out = encode_ok(solid_picture(PixelKind::Rgb8, 2, 2, {1, 2, 3}), metadata);
  EXPECT_FALSE(out.xmpEmbedded);
  EXPECT_EQ(png_chunk_types(out.bytes), (Types{"IHDR", "IDAT", "IEND"}));
}

TEST(PngEncoder, AProfileLibpngRefusesOnlyClearsTheIccFlag) {
  TempDir dir;
  std::vector<std::uint8_t> garbage(300, 0x5A);
  const auto rgb_profile = test::srgb_icc_profile();
  struct Case {
    const char* name;
    PixelKind kind;
    std::vector<double> pixel;
    const std::vector<std::uint8_t>* profile;
  };
  // The first profile is broken in itself. The second is valid but describes RGB data, which does
  // not fit a grey image. Both must leave a readable PNG without iCCP instead of failing the whole
  // encoding.
  const Case cases[] = {
      {"malformed profile", PixelKind::Rgb8, {1, 2, 3}, &garbage},
      {"RGB profile on a grey picture", PixelKind::L8, {7}, &rgb_profile},
  };
  for (const auto& c : cases) {
    EncodeMetadata metadata;
    metadata.icc = view(*c.profile);
    const auto out = encode_ok(solid_picture(c.kind, 4, 4, c.pixel), metadata);
    EXPECT_FALSE(out.iccEmbedded) << c.name;
    const Types types = png_chunk_types(out.bytes);
    EXPECT_EQ(std::find(types.begin(), types.end(), "iCCP"), types.end()) << c.name;
    const auto path = save(dir.path(), "bad-icc.png", out.bytes);
    EXPECT_NE(tool_output({"pngcheck", path.string()}).find("OK:"), std::string::npos) << c.name;
  }
}

TEST(PngEncoder, XmpInsertionNeedsAPngWithIhdrFirst) {
  const std::vector<std::uint8_t> xmp = {'<', 'x', '/', '>'};
  std::vector<std::uint8_t> not_png(64, 0);
  // A refusal must leave the buffer as it was, which the next check confirms.
  EXPECT_FALSE(insert_png_xmp(not_png, view(xmp)));
  EXPECT_EQ(not_png, std::vector<std::uint8_t>(64, 0));
  auto png = encode_ok(solid_picture(PixelKind::L8, 1, 1, {0})).bytes;
  EXPECT_FALSE(insert_png_xmp(png, ByteView()));
  // The packet limit is 2^24 bytes inclusive: 16777217 is refused and 16777216 accepted. The same
  // png buffer serves all three calls, so the final success also depends on the earlier refusals
  // not having damaged it.
  const std::vector<std::uint8_t> too_long(16777217, ' ');
  EXPECT_FALSE(insert_png_xmp(png, view(too_long)));
  const std::vector<std::uint8_t> longest(16777216, ' ');
  EXPECT_TRUE(insert_png_xmp(png, view(longest)));
}

}  // namespace
}  // namespace korvane
