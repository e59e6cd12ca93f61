#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/encode/encoded_output.h"
#include "converter/encode/encoder_threads.h"
#include "converter/errors/result.h"
#include "converter/info/loaded_image.h"
#include "converter/records/conversion_options.h"
#include "converter/runner/cancel_check.h"

namespace korvane {

// A picture converted and encoded in memory, not yet written anywhere.
struct ConvertedImage {
  // The output file's bytes and which metadata blocks they carry.
  EncodedOutput encoded;
  // Warning sentences, in the order they were raised.
  std::vector<std::string> warnings;
  // Size of the encoded picture.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The preview cap made the picture smaller.
  bool scaled = false;
};

// True when the check is given and asks to stop.
inline bool cancel_requested(const CancelCheck& cancel) { return cancel && cancel(); }

// Everything between a decoded picture and its encoded bytes: target size and resize, the
// optional preview cap on the longer side (`max_dim`), colour handling, the metadata to
// carry (EXIF rebuilt for the new size, XMP with its orientation reset, IPTC), encoding,
// and the warnings. When an encoder could not embed a profile that is not equivalent to
// sRGB, the pixels are converted to sRGB and encoded again. The cancellation check is asked
// at the start, after resizing and before the sRGB re-encode; a stop gives the cancellation
// error. The loaded picture is only read: it is never copied when no resize is needed, and
// several threads may convert it at once. `threads` says how many conversions run at the
// same time, so that resizing and encoding take their share of the machine.
Result<ConvertedImage> convert_in_memory(const LoadedImage& image, const ConversionOptions& options,
                                         std::optional<std::uint32_t> max_dim, const CancelCheck& cancel,
                                         EncoderThreads threads = EncoderThreads::single_job());

// Whether an AVIF output is written with 10 bits: always for `ten`, never for `eight`, and
// for `auto` when the source has more than 8 bits per channel. Other formats choose their
// own sample depth (false).
bool encode_ten_bit(const ConversionOptions& options, std::uint8_t source_bit_depth);

}  // namespace korvane
