/*
 * Feeds pictures built in memory to convert_in_memory and inspects the encoded bytes, the flags
 * for embedded metadata, the final size and the warnings, without writing an output file. The
 * tests follow the order of the work: resizing, the optional preview cap, encoding, and a second
 * encoding after an sRGB conversion when the PNG writer refuses the colour profile. Small
 * hand-made EXIF, XMP and IPTC blocks carry markers that can be searched for in the result. Where
 * pixels matter, a second picture with the same pattern and no metadata serves as the reference.
 */
#include "converter/pipeline/convert_in_memory.h"

#include <gtest/gtest.h>

#include <string>

#include "converter/decode/avif/avif_metadata.h"
#include "converter/pipeline/avif_meta_items.h"
#include "pipeline_test_util.h"

namespace korvane {
namespace {

using test::CountingCancel;
using test::loaded_picture;
using test::pattern_picture;
using test::options_for;

ByteBlock text_block(const std::string& text) { return ByteBlock(text.begin(), text.end()); }

// A little-endian EXIF block with Make and Orientation 6.
ByteBlock small_exif() {
  // Each directory entry takes 12 bytes: tag, type, count, value. The first starts at 8 + 2 = 10
  // and the second at 22, so the orientation value lies at 22 + 8 = 30, the offset a later test
  // reads. "Kvn" and its terminator fill exactly four bytes and therefore sit inside the entry
  // instead of behind an offset. The closing four zeros say that no further directory follows;
  // adding or resizing an entry moves byte 30.
  const std::uint8_t block[] = {'I', 'I', 42, 0, 8, 0, 0, 0,  // header, IFD0 at 8
                                2,   0,                         // two entries
                                0x0F, 0x01, 2, 0, 4, 0, 0, 0, 'K', 'v', 'n', 0,  // Make "Kvn"
                                0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0,        // Orientation 6
                                0,   0,   0, 0};
  return ByteBlock(std::begin(block), std::end(block));
}

// Orientation 6 is stated in both the EXIF and the XMP, so a rebuild that corrects just one of
// them is noticed. The profile is optional because it sends PNG encoding down a different path.
MetadataBundle full_metadata(std::optional<ByteBlock> icc = std::nullopt) {
  MetadataBundle bundle;
  bundle.exif = small_exif();
  bundle.xmp = text_block(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:Description tiff:Orientation="6"/></x:xmpmeta>)");
  bundle.iptc = text_block("8BIM\x04\x04");
  bundle.icc = std::move(icc);
  return bundle;
}

TEST(ConvertInMemory, WithoutResizeKeepsTheSourceSize) {
  // Unequal sides, so swapped width and height would be noticed.
  auto image = loaded_picture(pattern_picture(PixelKind::Rgb8, 37, 21));
  auto converted = convert_in_memory(*image, options_for(OutputFormat::Png), std::nullopt, {});
  ASSERT_TRUE(converted.ok()) << error_user_text(converted.error());
  EXPECT_EQ(converted->width, 37u);
  EXPECT_EQ(converted->height, 21u);
  EXPECT_FALSE(converted->scaled);
  EXPECT_TRUE(converted->warnings.empty());
  EXPECT_FALSE(converted->encoded.bytes.empty());
}

TEST(ConvertInMemory, ResizesThenCapsThePreview) {
  auto image = loaded_picture(pattern_picture(PixelKind::Rgba8, 400, 300));
  ConversionOptions options = options_for(OutputFormat::Webp);
  options.resize = ResizeMode::width(300);
  // Two steps: 400x300 becomes 300x225 through the resize, then the longer side is brought down to
  // 256, which gives 225 * 256 / 300 = 192.
  auto capped = convert_in_memory(*image, options, 256u, {});
  ASSERT_TRUE(capped.ok()) << error_user_text(capped.error());
  EXPECT_EQ(capped->width, 256u);
  EXPECT_EQ(capped->height, 192u);
  EXPECT_TRUE(capped->scaled);

  // A longer side already at the cap is left alone.
  options.resize = ResizeMode::width(256);
  auto uncapped = convert_in_memory(*image, options, 256u, {});
  ASSERT_TRUE(uncapped.ok());
  EXPECT_EQ(uncapped->width, 256u);
  EXPECT_EQ(uncapped->height, 192u);
  // The picture did shrink from 400x300, yet the flag stays false: it reports the preview cap, not
  // the resize that was asked for.
  EXPECT_FALSE(uncapped->scaled);
}

TEST(ConvertInMemory, ResizeAndTargetErrorsKeepTheirTexts) {
  auto image = loaded_picture(pattern_picture(PixelKind::Rgb8, 2000, 1000));
  ConversionOptions options = options_for(OutputFormat::Png);
  options.resize = ResizeMode::percentage(1000);
  // Enlarging has to be allowed, or the request would not reach the size limit: 2000 * 10 = 20000,
  // above 16384.
  options.preventUpscale = false;
  auto too_large = convert_in_memory(*image, options, std::nullopt, {});
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(error_user_text(too_large.error()),
            "The requested size would produce a 20000×10000 image; the largest supported output is 16384 pixels "
            "per side");
}

TEST(ConvertInMemory, EmptyPictureFailsUnderTheEncodeContext) {
  // A width of zero passes through to the encoder, whose message then appears behind the "Failed
  // to encode image" prefix.
  auto image = loaded_picture(Picture(PixelKind::Rgb8, 0, 10));
  auto converted = convert_in_memory(*image, options_for(OutputFormat::Png), std::nullopt, {});
  ASSERT_FALSE(converted.ok());
  EXPECT_EQ(error_user_text(converted.error()), "Failed to encode image: Cannot encode an empty (0×10) image as PNG");
}

// The checks come at the start and after resizing; a stop at either is the cancellation.
TEST(ConvertInMemory, StopsAtEveryCancellationPoint) {
  auto image = loaded_picture(pattern_picture(PixelKind::Rgb8, 64, 48));
  ConversionOptions options = options_for(OutputFormat::Jpg);
  options.resize = ResizeMode::width(32);
  CountingCancel never;
  ASSERT_TRUE(convert_in_memory(*image, options, std::nullopt, never.check()).ok());
  // Fatal because the count is also the upper bound of the loop below; a wrong value would leave
  // points untested or ask for a stop that never comes.
  ASSERT_EQ(never.calls(), 2);
  for (int point = 1; point <= never.calls(); ++point) {
    CountingCancel cancel(point);
    auto converted = convert_in_memory(*image, options, std::nullopt, cancel.check());
    ASSERT_FALSE(converted.ok()) << point;
    EXPECT_TRUE(is_cancellation_error(converted.error()));
    EXPECT_EQ(error_user_text(converted.error()), "Conversion cancelled");
  }
}

TEST(ConvertInMemory, TenBitAvifFollowsTheBitDepthOption) {
  struct Case {
    BitDepth depth;
    std::uint8_t source_bits;
    bool ten;
  };
  // Auto follows the source and gives ten bits for anything above 8, here 10 and 16. An explicit
  // choice wins in both directions: Ten for an 8-bit source, Eight for a 16-bit one.
  for (const Case& c : {Case{BitDepth::Auto, 16, true}, Case{BitDepth::Auto, 10, true}, Case{BitDepth::Auto, 8, false},
                        Case{BitDepth::Ten, 8, true}, Case{BitDepth::Eight, 16, false}}) {
    ConversionOptions options = options_for(OutputFormat::Avif);
    options.bitDepth = c.depth;
    EXPECT_EQ(encode_ten_bit(options, c.source_bits), c.ten);
    for (OutputFormat other : {OutputFormat::Webp, OutputFormat::Png, OutputFormat::Jpg}) {
      // The other formats answer false even when Ten is requested, so the option has no effect
      // outside AVIF. Options are built anew for each case, so this change does not leak into the
      // next.
      options.format = other;
      EXPECT_FALSE(encode_ten_bit(options, c.source_bits));
    }
  }
}

TEST(ConvertInMemory, StrippedMetadataNeverReachTheEncoder) {
  for (OutputFormat format : {OutputFormat::Avif, OutputFormat::Webp, OutputFormat::Png, OutputFormat::Jpg}) {
    auto image = loaded_picture(pattern_picture(PixelKind::Rgb8, 16, 12), full_metadata());
    ConversionOptions options = options_for(format);
    options.stripMetadata = true;
    auto converted = convert_in_memory(*image, options, std::nullopt, {});
    ASSERT_TRUE(converted.ok()) << error_user_text(converted.error());
    EXPECT_FALSE(converted->encoded.exifEmbedded);
    EXPECT_FALSE(converted->encoded.xmpEmbedded);
    EXPECT_FALSE(converted->encoded.iptcEmbedded);
    // Metadata removed on request is not a loss, so nothing is reported.
    EXPECT_TRUE(converted->warnings.empty());
    // The flags are the encoder's own account. Searching the file for the markers of the XMP and
    // EXIF blocks checks the bytes independently of it.
    const std::string bytes(converted->encoded.bytes.begin(), converted->encoded.bytes.end());
    EXPECT_EQ(bytes.find("tiff:Orientation"), std::string::npos);
    EXPECT_EQ(bytes.find("Kvn"), std::string::npos);
  }
}

TEST(ConvertInMemory, KeptMetadataAreRebuiltAndUpright) {
  auto image = loaded_picture(pattern_picture(PixelKind::Rgb8, 16, 12), full_metadata());
  auto converted = convert_in_memory(*image, options_for(OutputFormat::Avif), std::nullopt, {});
  ASSERT_TRUE(converted.ok());
  EXPECT_TRUE(converted->encoded.exifEmbedded);
  EXPECT_TRUE(converted->encoded.xmpEmbedded);
  EXPECT_TRUE(converted->warnings.empty());  // IPTC is not missed: the XMP went through

  // The blocks are read back out of the finished file, so this covers both the rebuilding and the
  // embedding.
  const auto items = find_avif_meta_items(converted->encoded.bytes);
  ASSERT_TRUE(items && items->xmp && items->exif);
  const std::string xmp(items->xmp->begin(), items->xmp->end());
  EXPECT_NE(xmp.find(R"(tiff:Orientation="1")"), std::string::npos);
  // Orientation 6 became 1 in the rebuilt EXIF (entry value at byte 30 of the block).
  ASSERT_GT(items->exif->size(), 31u);
  EXPECT_EQ((*items->exif)[30], 1);
  // The source's own blocks are untouched.
  EXPECT_EQ((*image->decoded.metadata.exif)[30], 6);
}

TEST(ConvertInMemory, DamagedExifIsReportedAndNotCarried) {
  MetadataBundle bundle;
  // Lacks the byte order mark a TIFF block begins with. An unreadable EXIF block costs a warning,
  // not the conversion.
  bundle.exif = text_block("not a TIFF header");
  auto image = loaded_picture(pattern_picture(PixelKind::Rgb8, 16, 12), std::move(bundle));
  auto converted = convert_in_memory(*image, options_for(OutputFormat::Jpg), std::nullopt, {});
  ASSERT_TRUE(converted.ok());
  EXPECT_FALSE(converted->encoded.exifEmbedded);
  EXPECT_EQ(converted->warnings,
            std::vector<std::string>{"Photo details (EXIF) were not copied: the block in the source file is damaged"});
}

TEST(ConvertInMemory, TransparencyWarningOnlyForJpeg) {
  auto image = loaded_picture(pattern_picture(PixelKind::Rgba8, 16, 12));
  for (OutputFormat format : {OutputFormat::Avif, OutputFormat::Webp, OutputFormat::Png, OutputFormat::Jpg}) {
    auto converted = convert_in_memory(*image, options_for(format), std::nullopt, {});
    ASSERT_TRUE(converted.ok());
    if (format == OutputFormat::Jpg) {
      EXPECT_EQ(converted->warnings,
                std::vector<std::string>{"Transparent areas were filled with white (JPG has no transparency)"});
    } else {
      EXPECT_TRUE(converted->warnings.empty());
    }
  }
}

// The PNG writer refuses this profile; the pixels are then converted to sRGB and encoded
// again without it.
TEST(ConvertInMemory, RefusedProfileConvertsToSrgbAndEncodesAgain) {
  const ByteBlock profile = test::fixture_bytes("pipeline-wide-badintent.icc");
  auto image = loaded_picture(pattern_picture(PixelKind::Rgb8, 16, 12), full_metadata(profile));
  auto plain = loaded_picture(pattern_picture(PixelKind::Rgb8, 16, 12));
  CountingCancel never;
  auto converted = convert_in_memory(*image, options_for(OutputFormat::Png), std::nullopt, never.check());
  ASSERT_TRUE(converted.ok()) << error_user_text(converted.error());
  // The third call exists only on this path, so the count also proves that the second encoding
  // took place.
  EXPECT_EQ(never.calls(), 3);  // start, after resizing, before the second encoding
  EXPECT_FALSE(converted->encoded.iccEmbedded);
  // The second encoding drops the profile but has to carry the other metadata again.
  EXPECT_TRUE(converted->encoded.exifEmbedded);
  EXPECT_TRUE(converted->warnings.empty());
  auto unconverted = convert_in_memory(*plain, options_for(OutputFormat::Png), std::nullopt, {});
  EXPECT_NE(converted->encoded.bytes, unconverted->encoded.bytes);  // other pixels

  // Stops between the two encodings. A finished first encoding is already at hand then, but it
  // must not be returned in place of the cancellation.
  CountingCancel cancel(3);
  auto cancelled = convert_in_memory(*image, options_for(OutputFormat::Png), std::nullopt, cancel.check());
  ASSERT_FALSE(cancelled.ok());
  EXPECT_TRUE(is_cancellation_error(cancelled.error()));
}

TEST(ConvertInMemory, ProfileThatCannotBeAppliedKeepsTheFirstEncoding) {
  const ByteBlock profile = test::fixture_bytes("pipeline-wide-notrc.icc");
  // Carries a profile and no other metadata, so the file can be compared byte for byte with the
  // plain one below.
  auto image = loaded_picture(pattern_picture(PixelKind::Rgb8, 16, 12), MetadataBundle{std::nullopt, profile});
  auto plain = loaded_picture(pattern_picture(PixelKind::Rgb8, 16, 12));
  auto converted = convert_in_memory(*image, options_for(OutputFormat::Png), std::nullopt, {});
  ASSERT_TRUE(converted.ok());
  EXPECT_FALSE(converted->encoded.iccEmbedded);
  // The profile could be neither embedded nor applied to the pixels, so this time the user is
  // told; a successful conversion to sRGB gives no warning.
  EXPECT_EQ(converted->warnings,
            std::vector<std::string>{
                "The colour profile could not be embedded in this PNG file; colours may look slightly different"});
  auto unconverted = convert_in_memory(*plain, options_for(OutputFormat::Png), std::nullopt, {});
  // Identical bytes show that the pixels were left alone and that no part of the profile got into
  // the file.
  EXPECT_EQ(converted->encoded.bytes, unconverted->encoded.bytes);
}

TEST(ConvertInMemory, WideProfileWithStrippedMetadataIsStillEmbedded) {
  const ByteBlock profile = test::fixture_bytes("pipeline-wide.icc");
  auto image = loaded_picture(pattern_picture(PixelKind::Rgb8, 16, 12), full_metadata(profile));
  ConversionOptions options = options_for(OutputFormat::Webp);
  // Stripping removes descriptive data, but the numbers of a wide-gamut picture would be shown as
  // the wrong colours without their profile, so the profile stays.
  options.stripMetadata = true;
  auto converted = convert_in_memory(*image, options, std::nullopt, {});
  ASSERT_TRUE(converted.ok());
  EXPECT_TRUE(converted->encoded.iccEmbedded);
  EXPECT_FALSE(converted->encoded.exifEmbedded);
}

}  // namespace
}  // namespace korvane
