/*
 * Checks which warning texts a finished conversion produces and in what order. Each test describes
 * a decoded source, the options and what the encoder reports as embedded, then compares the whole
 * list of texts, so an extra or misplaced warning fails as well. The small builders at the top
 * fill in just the fields that matter here. No picture is decoded or encoded.
 */
#include "converter/pixels/warnings/conversion_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

using Texts = std::vector<std::string>;

// Spelled out in full so that a change of the user-visible wording shows up as a failing test.
const char* const kTruncated =
    "The original file looks damaged (it ends before the picture does), so part of the result may be grey or missing";
const char* const kAnimated = "Animated image: only the first frame was converted";

DecodedImage source_with(bool exif, bool xmp, bool iptc, std::uint8_t depth = 8, const char* format = "jpeg") {
  DecodedImage d;
  // The smallest start of a little-endian EXIF block: the byte order mark II, the number 42 and
  // the offset 8 of the first directory.
  if (exif) d.metadata.exif = ByteBlock{'I', 'I', 0x2A, 0, 8, 0, 0, 0};
  if (xmp) d.metadata.xmp = ByteBlock{'<', 'x', '>'};
  if (iptc) d.metadata.iptc = ByteBlock{'8', 'B', 'I', 'M'};
  d.sourceBitDepth = depth;
  d.format = format;
  return d;
}

// States what the encoder managed to write. A kind that the source has and this lacks is a
// candidate for a warning.
EncodedOutput embedded(bool exif, bool xmp, bool iptc) {
  EncodedOutput e;
  e.exifEmbedded = exif;
  e.xmpEmbedded = xmp;
  e.iptcEmbedded = iptc;
  return e;
}

ConversionOptions options_for(OutputFormat format, bool strip = false, BitDepth depth = BitDepth::Auto) {
  ConversionOptions o;
  o.format = format;
  o.stripMetadata = strip;
  o.bitDepth = depth;
  return o;
}

TEST(CollectConversionWarnings, JpegWithAllMetadataToWebpNeedsNoIptcWarning) {
  const DecodedImage src = source_with(true, true, true);
  const ConversionOptions options = options_for(OutputFormat::Webp);
  // IPTC is present in the source and not embedded, yet the list must be empty. AVIF, in the next
  // test, does report it.
  const EncodedOutput out = embedded(true, true, false);
  EXPECT_EQ(collect_conversion_warnings({src, PixelKind::Rgb8, false, options, out, std::nullopt}), Texts{});
}

TEST(CollectConversionWarnings, AvifWithoutItsMetadataRewriteNamesAllThree) {
  const DecodedImage src = source_with(true, true, true);
  const ConversionOptions options = options_for(OutputFormat::Avif);
  // The source has all three kinds and the output has none, so each gets its own line, in the
  // order EXIF, XMP, IPTC.
  const EncodedOutput out = embedded(false, false, false);
  EXPECT_EQ(collect_conversion_warnings({src, PixelKind::Rgb8, false, options, out, std::nullopt}),
            (Texts{"Photo details (EXIF: date, camera, location) could not be written to this AVIF file",
                   "XMP metadata (captions, keywords, edit history) was not copied: it does not fit a AVIF file",
                   "IPTC metadata (captions, keywords) was not copied: AVIF output cannot carry it"}));
}

TEST(CollectConversionWarnings, EveryKindInItsOrder) {
  // The source has no IPTC block here. The IPTC line comes from iptcNotCarried alone, set below.
  DecodedImage src = source_with(true, true, false, 16, "heic");
  src.truncated = true;
  src.multiFrame = true;
  src.exifUnreadable = true;
  src.iptcNotCarried = true;
  const ConversionOptions options = options_for(OutputFormat::Jpg);
  const EncodedOutput out = embedded(false, false, false);
  // Damage to the picture comes first, then animation, transparency and bit depth, then the
  // metadata lines, and the colour warning passed in comes last. The source format "heic" appears
  // in capitals in the text. The EXIF block is not embedded, but the line about its size from the
  // next test must not be added to the two EXIF lines already here.
  EXPECT_EQ(collect_conversion_warnings({src, PixelKind::Rgb8, true, options, out, std::string("colour!"), false, true}),
            (Texts{kTruncated, kAnimated, "Transparent areas were filled with white (JPG has no transparency)",
                   "The source has 16-bit colour; the output was saved with 8 bits per channel",
                   "Photo details (EXIF) were not copied: the block in the source file is damaged",
                   "Photo details (EXIF) could not be read from this HEIC file, so none were copied",
                   "XMP metadata (captions, keywords, edit history) was not copied: it does not fit a JPG file",
                   "IPTC metadata (captions, keywords) was not copied: JPG output cannot carry it", "colour!"}));
}

TEST(CollectConversionWarnings, JpgExifTooLarge) {
  const DecodedImage src = source_with(true, false, false);
  const ConversionOptions options = options_for(OutputFormat::Jpg);
  // The source's EXIF block is missing from a JPG output and nothing else explains it, so the text
  // gives its size as the reason.
  const EncodedOutput out = embedded(false, false, false);
  EXPECT_EQ(collect_conversion_warnings({src, PixelKind::Rgb8, false, options, out, std::nullopt}),
            (Texts{"Photo details (EXIF) were not copied: the block is too large for a JPG file"}));
}

TEST(CollectConversionWarnings, StrippingSilencesMetadataButNotColour) {
  DecodedImage src = source_with(true, true, true, 8, "tiff");
  src.exifUnreadable = true;
  src.iptcNotCarried = true;
  // With stripping on, losing metadata is what the user asked for, so the three missing blocks and
  // both source flags stay silent. The colour warning concerns the pixels and still comes through.
  const ConversionOptions options = options_for(OutputFormat::Png, true);
  const EncodedOutput out = embedded(false, false, false);
  EXPECT_EQ(collect_conversion_warnings({src, PixelKind::Rgb8, false, options, out, std::string("colour!"), false, true}),
            (Texts{"colour!"}));
}

TEST(CollectConversionWarnings, BitDepthByFormat) {
  struct Case {
    OutputFormat format;
    BitDepth depth;
    std::uint8_t source_bits;
    PixelKind encoded;
    bool ten_bit;
    bool warns;
  };
  // A warning needs a source above 8 bits and an output that ends up with 8. AVIF escapes it with
  // ten-bit output or when 8 bits were asked for. PNG depends on the encoded kind: Rgba16 keeps
  // the depth, La8 loses it. WebP and JPG warn for any deeper source here, even when the encoded
  // picture still has 16-bit or float samples.
  const Case cases[] = {
      {OutputFormat::Avif, BitDepth::Auto, 16, PixelKind::Rgb16, true, false},
      {OutputFormat::Avif, BitDepth::Auto, 12, PixelKind::Rgb16, false, true},
      {OutputFormat::Avif, BitDepth::Eight, 16, PixelKind::Rgb16, false, false},
      {OutputFormat::Avif, BitDepth::Ten, 8, PixelKind::Rgb8, true, false},
      {OutputFormat::Png, BitDepth::Auto, 16, PixelKind::Rgba16, false, false},
      {OutputFormat::Png, BitDepth::Auto, 16, PixelKind::La8, false, true},
      {OutputFormat::Png, BitDepth::Auto, 8, PixelKind::Rgb8, false, false},
      {OutputFormat::Webp, BitDepth::Auto, 10, PixelKind::Rgb16, false, true},
      {OutputFormat::Jpg, BitDepth::Auto, 32, PixelKind::Rgb32F, false, true},
      {OutputFormat::Jpg, BitDepth::Auto, 8, PixelKind::Rgb8, false, false},
  };
  for (const Case& c : cases) {
    const DecodedImage src = source_with(false, false, false, c.source_bits);
    const ConversionOptions options = options_for(c.format, false, c.depth);
    const EncodedOutput out = embedded(false, false, false);
    const Texts got = collect_conversion_warnings({src, c.encoded, false, options, out, std::nullopt, c.ten_bit});
    // The source depth appears in the text, so 12 gives "The source has 12-bit colour". to_string
    // receives the byte as an integer and prints digits.
    const Texts want = c.warns ? Texts{"The source has " + std::to_string(c.source_bits) +
                                       "-bit colour; the output was saved with 8 bits per channel"}
                               : Texts{};
    // The conversion to int makes the failure message show a number, as a byte would be printed as
    // a character.
    EXPECT_EQ(got, want) << output_format_display_name(c.format) << " " << int{c.source_bits};
  }
}

TEST(OutputFormatDisplayName, NamesTheFourFormats) {
  // The names are C strings, so STREQ compares their letters and not their addresses. WebP is the
  // one in mixed case.
  EXPECT_STREQ(output_format_display_name(OutputFormat::Avif), "AVIF");
  EXPECT_STREQ(output_format_display_name(OutputFormat::Webp), "WebP");
  EXPECT_STREQ(output_format_display_name(OutputFormat::Png), "PNG");
  EXPECT_STREQ(output_format_display_name(OutputFormat::Jpg), "JPG");
}

}  // namespace
}  // namespace korvane
