#pragma once

#include <optional>
#include <string>
#include <vector>

#include "converter/encode/encoded_output.h"
#include "converter/picture/picture.h"
#include "converter/records/conversion_options.h"

namespace korvane {

// "AVIF", "WebP", "PNG" or "JPG": the output format as the warnings and messages name it.
const char* output_format_display_name(OutputFormat format);

// What the warnings of one conversion are made from.
struct ConversionWarningInputs {
  const DecodedImage& source;                 // its flags, format, bit depth and metadata
  PixelKind encodedKind;                      // of the picture that was encoded
  bool transparencyFilled = false;            // transparent areas were filled with white
  const ConversionOptions& options;
  const EncodedOutput& encoded;               // the embedded flags of the encoding that stands
  std::optional<std::string> colourWarning;
  bool wroteTenBitAvif = false;
  bool exifRebuildFailed = false;             // source EXIF kept but the rebuild gave none
};

// The warning sentences of a conversion, in their fixed order: damaged source, animation,
// transparency, bit depth, metadata not carried (unless metadata are stripped), colour.
std::vector<std::string> collect_conversion_warnings(const ConversionWarningInputs& in);

}  // namespace korvane
