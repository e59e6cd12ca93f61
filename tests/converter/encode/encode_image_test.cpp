/*
 * Runs fixture pictures through encode_image and judges the result from outside: exiftool and
 * avifdec read saved files back, and comparing the bytes of two encodes shows which options a
 * format ignores. options_for supplies the baseline options, encode_ok turns a picture into bytes
 * and embed flags, and save writes those bytes into a TempDir for the tools. The EncoderThreads
 * tests check how cores are shared among jobs and that the share leaves a small picture's bytes
 * unchanged.
 */
#include <gtest/gtest.h>

#include "converter/encode/encode_image.h"
#include "encode_test_support.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::fixture_bytes;
using test::fixture_picture;
using test::save;
using test::TempDir;
using test::tool_output;
using test::view;

EncodedOutput encode_ok(const Picture& picture, const ConversionOptions& options,
                        const EncodeMetadata& metadata = {}, bool ten_bit = false,
                        EncoderThreads threads = EncoderThreads::single_job()) {
  // A function that returns a value can't use gtest's ASSERT macros, so a failed encode is
  // recorded with EXPECT and the error's user text.
  auto result = encode_image(picture, options, metadata, ten_bit, threads);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : error_user_text(result.error()));
  return std::move(result).value();
}

ConversionOptions options_for(OutputFormat format) {
  ConversionOptions options;
  options.format = format;
  options.speed = 9;
  return options;
}

TEST(EncodeImage, EveryFormatCarriesItsMetadataForExiftool) {
  TempDir dir;
  const auto exif = fixture_bytes("encode-exif-ii.bin");
  const auto xmp = fixture_bytes("encode-packet.xmp");
  const auto icc = test::srgb_icc_profile();
  // A 12-byte Photoshop resource without data: the 8BIM tag, id 0x0404, an empty padded name and a
  // zero length.
  const std::vector<std::uint8_t> iptc = {'8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, 0};
  const EncodeMetadata metadata{view(exif), view(icc), view(xmp), view(iptc)};
  const Picture photo = fixture_picture("encode-photo.pam");
  const struct {
    OutputFormat format;
    const char* file;
    const char* header;  // the file's first bytes, or its brand at offset 4
    bool iptc;
  } cases[] = {{OutputFormat::Avif, "out.avif", "ftyp", false},
               {OutputFormat::Webp, "out.webp", "RIFF", false},
               {OutputFormat::Png, "out.png", "\x89PNG", false},
               {OutputFormat::Jpg, "out.jpg", "\xFF\xD8\xFF\xE0", true}};
  for (const auto& c : cases) {
    const auto out = encode_ok(photo, options_for(c.format), metadata);
    // Eight bytes cover a signature at offset 0 as well as AVIF's "ftyp" at offsets 4 to 7, so one
    // search serves the four formats.
    const std::string head(out.bytes.begin(), out.bytes.begin() + 8);
    EXPECT_NE(head.find(c.header), std::string::npos) << c.file;
    EXPECT_TRUE(out.exifEmbedded && out.iccEmbedded && out.xmpEmbedded) << c.file;
    // The four formats are handed the IPTC block, but JPG alone must report it as embedded.
    EXPECT_EQ(out.iptcEmbedded, c.iptc) << c.file;
    const auto path = save(dir.path(), c.file, out.bytes);
    // With -s3 exiftool prints bare values, one per line in the order asked, so a missing tag
    // drops a line and fails the exact match.
    const std::string tags = tool_output(
        {"exiftool", "-s3", "-Make", "-Artist", "-XMP-dc:Creator", "-ProfileDescription", path.string()});
    EXPECT_EQ(tags, "KorvaneTest\nEncode Tester\nEncode Tester\nsRGB built-in\n") << c.file;
  }
}

TEST(EncodeImage, OptionsReachOnlyTheirFormat) {
  TempDir dir;
  const Picture photo = fixture_picture("encode-photo16.pam");
  // PNG ignores quality; JPEG, WebP and PNG ignore the ten-bit flag.
  ConversionOptions png = options_for(OutputFormat::Png);
  ConversionOptions png_other = png;
  png_other.quality = 5;
  png_other.lossless = true;
  png_other.chromaSubsampling = ChromaSubsampling::Yuv444;
  EXPECT_EQ(encode_ok(photo, png).bytes, encode_ok(photo, png_other, {}, true).bytes);
  ConversionOptions jpg = options_for(OutputFormat::Jpg);
  ConversionOptions jpg_other = jpg;
  jpg_other.lossless = true;
  jpg_other.speed = 1;
  EXPECT_EQ(encode_ok(photo, jpg).bytes, encode_ok(photo, jpg_other, {}, true).bytes);
  // Quality and lossless are equal in both WebP encodes, so this pair says nothing about them.
  ConversionOptions webp = options_for(OutputFormat::Webp);
  ConversionOptions webp_other = webp;
  webp_other.chromaSubsampling = ChromaSubsampling::Yuv444;
  webp_other.speed = 1;
  EXPECT_EQ(encode_ok(photo, webp).bytes, encode_ok(photo, webp_other, {}, true).bytes);
  // AVIF keeps full-resolution chroma whatever the JPEG sampling option says, and reads the
  // ten-bit flag.
  ConversionOptions avif = options_for(OutputFormat::Avif);
  avif.chromaSubsampling = ChromaSubsampling::Yuv420;
  avif.lossless = true;
  const auto path = save(dir.path(), "ten.avif", encode_ok(photo, avif, {}, true).bytes);
  const std::string info = tool_output({"avifdec", "--info", path.string()});
  EXPECT_NE(info.find("Format         : YUV444"), std::string::npos) << info;
  EXPECT_NE(info.find("Bit Depth      : 10"), std::string::npos) << info;
}

TEST(EncoderThreads, ShareTheMachineAmongTheJobs) {
  const std::uint32_t cores = processor_count();
  EXPECT_EQ(EncoderThreads::single_job().per_encoder(), cores);
  EXPECT_EQ(EncoderThreads::for_jobs(0).per_encoder(), cores);
  EXPECT_EQ(EncoderThreads::for_jobs(cores).per_encoder(), 1u);
  // With more jobs than cores the share stops at one: on 8 cores, 32 jobs still get 1 each, where
  // plain integer division would give 0.
  EXPECT_EQ(EncoderThreads::for_jobs(cores * 4).per_encoder(), 1u);
}

TEST(EncoderThreads, ABudgetChangesNoOutputOfASmallPicture) {
  // Below the size where AVIF tiling starts, no encoder's output depends on its threads.
  const Picture photo = fixture_picture("encode-alpha.pam");
  for (OutputFormat format : {OutputFormat::Avif, OutputFormat::Webp}) {
    const auto options = options_for(format);
    // Compares a wide budget with a narrow one: single_job takes the whole machine, while 1000
    // jobs leave one thread per encoder on ordinary machines.
    EXPECT_EQ(encode_ok(photo, options, {}, false, EncoderThreads::single_job()).bytes,
              encode_ok(photo, options, {}, false, EncoderThreads::for_jobs(1000)).bytes);
  }
}

}  // namespace
}  // namespace korvane
