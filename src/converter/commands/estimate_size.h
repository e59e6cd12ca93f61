#pragma once

#include <cstdint>
#include <string>

#include "converter/commands/command_frame.h"
#include "converter/records/conversion_options.h"

namespace korvane {

class ConverterState;

// The arguments of estimate_size, by their JSON keys.
struct EstimateSizeArgs {
  std::string path;
  ConversionOptions options;
};

// The reply: the estimated output size (at least 1 byte), the share saved against the input
// file and the output picture's size.
struct SizeEstimate {
  std::uint64_t estimatedSize = 1;
  double estimatedReduction = 0.0;
  std::uint32_t outputWidth = 0;
  std::uint32_t outputHeight = 0;
};

// {"estimatedSize":n,"estimatedReduction":x,"outputWidth":n,"outputHeight":n}
std::string write_size_estimate_json(const SizeEstimate& estimate);

// The AVIF speed an estimate uses at the slowest.
inline constexpr std::uint8_t kEstimateMinAvifSpeed = 8;

// The body of estimate_size: decodes through the last-picture slot behind the preview
// memory gate, resizes as the options say, and encodes the picture (at most 768 × 768) or
// a sample of at most nine 256-pixel tiles scaled up by area, with the real encoder, the
// ten-bit rule and an AVIF speed of at least 8; adds the colour profile the conversion
// would embed and, unless metadata are stripped, the EXIF and XMP blocks. Nothing is
// written and the converter is not claimed.
ConversionOutcome estimate_size_body(ConverterState& state, const EstimateSizeArgs& args);

// The command: the body through the frame (no checks before it).
CommandReply estimate_size(ConverterState& state, const EstimateSizeArgs& args);

}  // namespace korvane
