/*
 * Turns what is already known about one conversion into warning sentences. Nothing is measured
 * here: the source flags, the encoder's embedded flags and the caller's own findings must be final
 * before the call. The checks run top to bottom and append as they go, so their order in the code
 * is the order of the result.
 */
#include "converter/pixels/warnings/conversion_warnings.h"

#include <fmt/format.h>

#include <cctype>

namespace korvane {

namespace {

// AVIF warns only when the loss was not asked for: a 12-bit source with bitDepth Auto warns if
// ten-bit output was not written, but stays silent when Eight was chosen. PNG is judged by the
// sample type that was encoded, since it can also hold deeper samples.
bool reduced_to_eight_bits(const ConversionWarningInputs& in) {
  const unsigned depth = in.source.sourceBitDepth;
  switch (in.options.format) {
    case OutputFormat::Avif:
      return depth >= 9 && in.options.bitDepth != BitDepth::Eight && !in.wroteTenBitAvif;
    case OutputFormat::Png:
      return depth >= 9 && sample_type(in.encodedKind) == SampleType::U8;
    case OutputFormat::Webp:
    case OutputFormat::Jpg:
      return depth > 8;
  }
  return false;
}

// Null gives an empty string. The cast to unsigned char is needed because toupper is undefined for
// negative char values.
std::string upper(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const char* output_format_display_name(OutputFormat format) {
  switch (format) {
    case OutputFormat::Avif: return "AVIF";
    case OutputFormat::Webp: return "WebP";
    case OutputFormat::Png: return "PNG";
    case OutputFormat::Jpg: return "JPG";
  }
  // Reached only for a value outside the enumerators, so the caller still gets a printable name.
  return "AVIF";
}

std::vector<std::string> collect_conversion_warnings(const ConversionWarningInputs& in) {
  std::vector<std::string> warnings;
  const char* format = output_format_display_name(in.options.format);
  const MetadataBundle& metadata = in.source.metadata;

  if (in.source.truncated) {
    warnings.emplace_back(
        "The original file looks damaged (it ends before the picture does), so part of the result may be grey or "
        "missing");
  }
  if (in.source.multiFrame) warnings.emplace_back("Animated image: only the first frame was converted");
  if (in.transparencyFilled) {
    warnings.push_back(fmt::format("Transparent areas were filled with white ({} has no transparency)", format));
  }
  if (reduced_to_eight_bits(in)) {
    warnings.push_back(fmt::format("The source has {}-bit colour; the output was saved with 8 bits per channel",
                                   in.source.sourceBitDepth));
  }
  // With stripMetadata set the loss is intended, so the metadata checks are passed over as a
  // group.
  if (!in.options.stripMetadata) {
    // Tested first because a failed rebuild can also leave exifEmbedded false; the else keeps one
    // loss from being reported twice.
    if (in.exifRebuildFailed) {
      warnings.emplace_back("Photo details (EXIF) were not copied: the block in the source file is damaged");
    } else if (metadata.exif && !in.encoded.exifEmbedded) {
      warnings.push_back(in.options.format == OutputFormat::Jpg
                             ? fmt::format("Photo details (EXIF) were not copied: the block is too large for a {} file",
                                           format)
                             : fmt::format("Photo details (EXIF: date, camera, location) could not be written to this "
                                           "{} file",
                                           format));
    }
    // Names the source's format, where the other sentences name the output's.
    if (in.source.exifUnreadable) {
      warnings.push_back(fmt::format("Photo details (EXIF) could not be read from this {} file, so none were copied",
                                     upper(in.source.format)));
    }
    if (metadata.xmp && !in.encoded.xmpEmbedded) {
      warnings.push_back(fmt::format(
          "XMP metadata (captions, keywords, edit history) was not copied: it does not fit a {} file", format));
    }
    // Captions and keywords usually travel in the XMP too; only without it is IPTC missed.
    if (!in.encoded.xmpEmbedded &&
        ((metadata.iptc && !in.encoded.iptcEmbedded) || in.source.iptcNotCarried)) {
      warnings.push_back(
          fmt::format("IPTC metadata (captions, keywords) was not copied: {} output cannot carry it", format));
    }
  }
  if (in.colourWarning) warnings.push_back(*in.colourWarning);
  return warnings;
}

}  // namespace korvane
