/*
 * Tests WebP encoding in two layers: whole pictures through encode_webp, and the metadata step
 * alone on hand-built RIFF files. Encoded bytes are checked by their chunk order, by fixed offsets
 * in the VP8X header and by the RIFF size, then saved for webpinfo, exiftool and a PSNR
 * comparison. A file without alpha or metadata stays in the simple one-chunk form; either of them
 * brings in a VP8X header whose flags must agree with the chunks that follow. The hand-built files
 * reach layouts that the encoder tests do not produce.
 */
#include <gtest/gtest.h>

#include "converter/encode/webp_container.h"
#include "converter/encode/webp_encoder.h"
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
using test::webp_chunk_codes;
using Codes = std::vector<std::string>;

// RIFF numbers are little-endian: bytes 0D 00 00 00 read as 13. The top byte is cast before its
// shift because a value of 128 or more would otherwise be shifted into the sign bit of an int. The
// caller must make sure that four bytes exist at the offset.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The error text is fetched only on failure, since the streamed expression has to be valid for a
// success too.
EncodedOutput encode_ok(const Picture& picture, std::uint8_t quality, bool lossless,
                        const EncodeMetadata& metadata = {}) {
  auto result = encode_webp(picture, quality, lossless, metadata);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : error_user_text(result.error()));
  return std::move(result).value();
}

TEST(WebpEncoder, RefusesSidesOf16384AndMore) {
  // WebP's frame header holds each side in 14 bits, which gives the limit of 16383. Width and
  // height are tried separately, so a check on just one of them would fail here.
  for (auto [w, h] : {std::pair{16384u, 1u}, std::pair{1u, 16384u}}) {
    const auto result = encode_webp(solid_picture(PixelKind::Rgb8, w, h, {0, 0, 0}), 80, false, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(error_user_text(result.error()),
              "WebP cannot store images larger than 16383 \u00d7 16383 pixels (this one would be " +
                  std::to_string(w) + " \u00d7 " + std::to_string(h) +
                  "). Choose a smaller size or a different output format.");
  }
  // The limit itself is still allowed, in both directions.
  EXPECT_TRUE(encode_webp(solid_picture(PixelKind::Rgb8, 16383, 1, {9, 9, 9}), 80, false, {}).ok());
  EXPECT_TRUE(encode_webp(solid_picture(PixelKind::Rgb8, 1, 16383, {9, 9, 9}), 80, false, {}).ok());
}

TEST(WebpEncoder, QualityBounds) {
  // In lossless mode the caller's quality is replaced by a fixed 75, because libwebp then reads
  // the number as compression effort and not as fidelity. Lossy values pass through, capped at
  // 100.
  EXPECT_EQ(webp_quality(10, true), 75.0f);
  EXPECT_EQ(webp_quality(150, false), 100.0f);
  EXPECT_EQ(webp_quality(0, false), 0.0f);
  EXPECT_EQ(webp_quality(80, false), 80.0f);
  EXPECT_STREQ(webp_error_name(4), "VP8_ENC_ERROR_INVALID_CONFIGURATION");
  // 11 is libwebp's end marker for the error list, so this also pins the table's last entry.
  EXPECT_STREQ(webp_error_name(11), "VP8_ENC_ERROR_LAST");
}

TEST(WebpEncoder, LossyAndLosslessFilesDecodeCloseToTheSource) {
  TempDir dir;
  const Picture photo = fixture_picture("encode-photo.pam");
  const auto lossy = encode_ok(photo, 80, false);
  // The quality of 10 must not cost any fidelity here, which the exact PSNR check below relies on.
  const auto lossless = encode_ok(photo, 10, true);
  // Chunk codes are four characters long, hence the trailing space in "VP8 ". A lone image chunk
  // also shows that no VP8X header was added without need.
  EXPECT_EQ(webp_chunk_codes(lossy.bytes), (Codes{"VP8 "}));
  EXPECT_EQ(webp_chunk_codes(lossless.bytes), (Codes{"VP8L"}));
  const auto lossy_path = save(dir.path(), "lossy.webp", lossy.bytes);
  const auto lossless_path = save(dir.path(), "lossless.webp", lossless.bytes);
  EXPECT_NE(tool_output({"webpinfo", lossless_path.string()}).find("Format: Lossless"), std::string::npos);
  const auto source = test::fixture_path("encode-photo.pam");
  EXPECT_GT(test::psnr(source, lossy_path), 32.0);
  EXPECT_GE(test::psnr(source, lossless_path), 1000.0);
}

TEST(WebpEncoder, AlphaOnlyWhenSomePixelIsNotOpaque) {
  Picture grey = solid_picture(PixelKind::La8, 8, 8, {90, 255});
  EXPECT_EQ(webp_chunk_codes(encode_ok(grey, 80, false).bytes), (Codes{"VP8 "}));
  // Sets the alpha of the last of 64 pixels: two bytes per pixel, so index 127. With 254, the
  // smallest step away from opaque, the scan has to reach the very end and compare with exactly
  // 255. Lossy WebP keeps alpha in a separate ALPH chunk, which in turn requires VP8X.
  grey.u8()[2 * 63 + 1] = 254;
  EXPECT_EQ(webp_chunk_codes(encode_ok(grey, 80, false).bytes), (Codes{"VP8X", "ALPH", "VP8 "}));
}

TEST(WebpEncoder, OpaqueRgbaGivesTheSameFileAsItsRgbSamples) {
  const Picture photo = fixture_picture("encode-photo.pam");
  Picture rgba(PixelKind::Rgba8, photo.width(), photo.height());
  for (std::size_t p = 0; p < std::size_t{photo.width()} * photo.height(); ++p) {
    std::copy(photo.u8() + 3 * p, photo.u8() + 3 * p + 3, rgba.u8() + 4 * p);
    rgba.u8()[4 * p + 3] = 255;
  }
  // Equal bytes, and not just similar pictures, prove that an opaque alpha channel leaves no trace
  // in either mode.
  for (bool lossless : {false, true}) {
    EXPECT_EQ(encode_ok(rgba, 70, lossless).bytes, encode_ok(photo, 70, lossless).bytes);
  }
}

TEST(WebpEncoder, ExifOnlyOnAnOpaquePicture) {
  TempDir dir;
  const auto exif = fixture_bytes("encode-exif-mm.bin");
  const Picture photo = fixture_picture("encode-photo.pam");
  EncodeMetadata metadata;
  metadata.exif = view(exif);
  const auto out = encode_ok(photo, 80, false, metadata);
  EXPECT_TRUE(out.exifEmbedded);
  EXPECT_FALSE(out.iccEmbedded || out.xmpEmbedded || out.iptcEmbedded);
  EXPECT_EQ(webp_chunk_codes(out.bytes), (Codes{"VP8X", "VP8 ", "EXIF"}));
  // The RIFF size leaves out its own 8 bytes, the "RIFF" code and the size field. Appending a
  // chunk without updating it would make readers stop before the Exif data.
  EXPECT_EQ(le32(out.bytes, 4), out.bytes.size() - 8);
  // VP8X payload: flags 0x08, three zero bytes, canvas 159 × 119 as 24-bit fields.
  const std::vector<std::uint8_t> vp8x(out.bytes.begin() + 20, out.bytes.begin() + 30);
  // The payload starts at 20, after the 12-byte RIFF header and the 8-byte chunk header. The
  // canvas fields store each side minus one, so 159 and 119 mean 160 by 120 pixels.
  EXPECT_EQ(vp8x, (std::vector<std::uint8_t>{0x08, 0, 0, 0, 159, 0, 0, 119, 0, 0}));
  const auto path = save(dir.path(), "exif.webp", out.bytes);
  EXPECT_NE(tool_output({"webpinfo", path.string()}).find("No error detected."), std::string::npos);
  EXPECT_EQ(test::exiftool_tag(path, "Make"), "KorvaneTest");
  EXPECT_EQ(test::exiftool_tag(path, "Artist"), "Encode Tester");
}

TEST(WebpEncoder, OddExifIsPaddedAndThePadCountsInTheRiffSize) {
  const std::vector<std::uint8_t> exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0};  // 13 bytes
  EncodeMetadata metadata;
  metadata.exif = view(exif);
  const auto out = encode_ok(solid_picture(PixelKind::Rgb8, 4, 4, {10, 20, 30}), 80, false, metadata);
  ASSERT_GE(out.bytes.size(), 22u);
  // The Exif chunk is last and takes 8 header bytes, 13 of payload and 1 of padding, 22 in all.
  // The size check above keeps this subtraction from wrapping around.
  const std::size_t exif_at = out.bytes.size() - 8 - 14;
  EXPECT_EQ(std::string(out.bytes.begin() + exif_at, out.bytes.begin() + exif_at + 4), "EXIF");
  // The chunk's own size field gives the unpadded 13, while the RIFF size counts all 14 stored
  // bytes. Mixing up the two would shift every chunk that follows for a reader.
  EXPECT_EQ(le32(out.bytes, exif_at + 4), 13u);
  EXPECT_EQ(out.bytes.back(), 0);
  EXPECT_EQ(le32(out.bytes, 4), out.bytes.size() - 8);
}

TEST(WebpEncoder, TransparentPictureWithExifKeepsItsAlphaFlag) {
  const auto exif = fixture_bytes("encode-exif-ii.bin");
  const Picture alpha = fixture_picture("encode-alpha.pam");
  EncodeMetadata metadata;
  metadata.exif = view(exif);
  const auto lossless = encode_ok(alpha, 80, true, metadata);
  // Lossless data carries its alpha inside VP8L, so there is no ALPH chunk to show it and the flag
  // has to come from the image data.
  EXPECT_EQ(webp_chunk_codes(lossless.bytes), (Codes{"VP8X", "VP8L", "EXIF"}));
  // 0x18 is the alpha bit 0x10 together with the Exif bit 0x08. Losing the first when the header
  // is written could make readers treat the picture as opaque.
  EXPECT_EQ(lossless.bytes[20], 0x18);
  const auto lossy = encode_ok(alpha, 80, false, metadata);
  EXPECT_EQ(webp_chunk_codes(lossy.bytes), (Codes{"VP8X", "ALPH", "VP8 ", "EXIF"}));
  EXPECT_EQ(lossy.bytes[20], 0x18);
}

TEST(WebpEncoder, AllMetadataInTheirOrderAndReadableByOtherTools) {
  TempDir dir;
  const auto exif = fixture_bytes("encode-exif-mm.bin");
  const auto xmp = fixture_bytes("encode-packet.xmp");
  const auto icc = test::srgb_icc_profile();
  const std::vector<std::uint8_t> iptc = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04};
  EncodeMetadata metadata{view(exif), view(icc), view(xmp), view(iptc)};
  const auto out = encode_ok(fixture_picture("encode-alpha.pam"), 75, false, metadata);
  EXPECT_TRUE(out.exifEmbedded && out.iccEmbedded && out.xmpEmbedded);
  EXPECT_FALSE(out.iptcEmbedded);
  // The container format wants the colour profile before the image data and Exif and XMP after it.
  // IPTC has no chunk here, although bytes for it were passed in.
  EXPECT_EQ(webp_chunk_codes(out.bytes), (Codes{"VP8X", "ICCP", "ALPH", "VP8 ", "EXIF", "XMP "}));
  // One bit for each feature present: 0x20 ICC profile, 0x10 alpha, 0x08 Exif, 0x04 XMP.
  EXPECT_EQ(out.bytes[20], 0x20 | 0x10 | 0x08 | 0x04);
  const auto path = save(dir.path(), "all.webp", out.bytes);
  const std::string info = tool_output({"webpinfo", path.string()});
  EXPECT_NE(info.find("No error detected."), std::string::npos) << info;
  EXPECT_EQ(test::exiftool_tag(path, "Model"), "EncoderRig");
  EXPECT_EQ(test::exiftool_tag(path, "XMP-dc:Title"), "Korvane encoder test");
  EXPECT_EQ(test::exiftool_tag(path, "ProfileDescription"), "sRGB built-in");
  EXPECT_GT(test::psnr(test::fixture_path("encode-alpha.pam"), path), 28.0);
}

TEST(WebpEncoder, AnOversizedXmpPacketLeavesTheFilePlain) {
  const auto exif = fixture_bytes("encode-exif-mm.bin");
  const auto icc = test::srgb_icc_profile();
  // One byte over 2^24. The metadata step is all or nothing: Exif and ICC would fit, yet they are
  // left out as well, and the file equals one encoded without metadata. The PNG encoder differs in
  // that a refused profile clears only its own flag.
  const std::vector<std::uint8_t> xmp(16777217, ' ');
  EncodeMetadata metadata{view(exif), view(icc), view(xmp), std::nullopt};
  const Picture picture = solid_picture(PixelKind::Rgb8, 4, 4, {1, 2, 3});
  const auto out = encode_ok(picture, 80, false, metadata);
  EXPECT_FALSE(out.exifEmbedded || out.iccEmbedded || out.xmpEmbedded || out.iptcEmbedded);
  EXPECT_EQ(out.bytes, encode_ok(picture, 80, false).bytes);
}

// A RIFF/WebP file from chunks given as (code, payload).
std::vector<std::uint8_t> riff(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& chunks) {
  // The body begins with "WEBP" because the RIFF size includes that code; body.size() can then be
  // written as the size unchanged.
  std::vector<std::uint8_t> body = {'W', 'E', 'B', 'P'};
  for (const auto& [code, payload] : chunks) write_webp_chunk(body, code, view(payload));
  std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F'};
  const auto size = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

TEST(WebpMetadataStep, RewritesOrGivesUpByTheLayoutOfLibwebpsOutput) {
  const std::vector<std::uint8_t> exif = {'I', 'I', 42, 0, 8, 0, 0, 0};
  EncodeMetadata metadata;
  metadata.exif = view(exif);
  // These bytes are no decodable image. That is enough because the step under test works from the
  // chunk layout and header bits and does not decode pixels.
  const std::vector<std::uint8_t> vp8 = {1, 2, 3};
  // After the signature byte 0x2F, a VP8L header packs 14 bits of width, 14 bits of height and
  // then the alpha bit. That is bit 28 of the following four bytes, or 0x10 in the last of them.
  const std::vector<std::uint8_t> vp8l_alpha = {0x2F, 0, 0, 0, 0x10};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    bool rewritten;
    Codes codes;
    std::uint8_t flags;
  };
  // For a file that is given up, codes and flags are not looked at. The third case expects stale
  // ICCP and XMP chunks to disappear, because only Exif is supplied, while the unknown ABCD keeps
  // its place ahead of the new Exif chunk.
  std::vector<Case> cases = {
      {"plain lossy", riff({{"VP8 ", vp8}}), true, {"VP8X", "VP8 ", "EXIF"}, 0x08},
      {"lossless with alpha bit", riff({{"VP8L", vp8l_alpha}}), true, {"VP8X", "VP8L", "EXIF"}, 0x18},
      {"own VP8X with alpha, old metadata dropped, unknown kept",
       riff({{"VP8X", {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {"ICCP", {1}}, {"VP8 ", vp8}, {"ABCD", {5}}, {"XMP ", {1}}}),
       true, {"VP8X", "VP8 ", "ABCD", "EXIF"}, 0x18},
      {"animation", riff({{"VP8X", {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {"VP8 ", vp8}}), false, {}, 0},
      {"empty VP8X", riff({{"VP8X", {}}, {"VP8 ", vp8}}), false, {}, 0},
      {"no image chunk", riff({{"ALPH", {1, 2}}}), false, {}, 0},
  };
  auto truncated = riff({{"VP8 ", std::vector<std::uint8_t>(20, 7)}});
  // The chunk header still announces 20 bytes but only 17 remain, so walking the chunks by their
  // sizes would run past the end.
  truncated.resize(truncated.size() - 3);
  cases.push_back({"truncated chunk", truncated, false, {}, 0});
  auto not_webp = riff({{"VP8 ", vp8}});
  // Offset 8 is the first letter of "WEBP", after the RIFF code and size.
  not_webp[8] = 'X';
  cases.push_back({"not WEBP", not_webp, false, {}, 0});

  for (const auto& c : cases) {
    // The canvas comes from the 3 and 2 passed here, not from the file: the case with its own VP8X
    // stores zeros there and must still end up with 2 and 1.
    const auto out = add_webp_metadata(c.file, 3, 2, metadata);
    EXPECT_EQ(out.exifEmbedded, c.rewritten) << c.name;
    if (!c.rewritten) {
      // Giving up means returning the input byte for byte, so the caller still has its original
      // file.
      EXPECT_EQ(out.bytes, c.file) << c.name;
      continue;
    }
    EXPECT_EQ(webp_chunk_codes(out.bytes), c.codes) << c.name;
    EXPECT_EQ(out.bytes[20], c.flags) << c.name;
    EXPECT_EQ(out.bytes[24], 2) << c.name;  // canvas width − 1
    EXPECT_EQ(out.bytes[27], 1) << c.name;  // canvas height − 1
    EXPECT_EQ(le32(out.bytes, 4), out.bytes.size() - 8) << c.name;
  }
}

}  // namespace
}  // namespace korvane
