/*
 * Supplies the decode-then-turn fallback for decoders that do not place rows themselves, and a
 * check of the picture's sides that set_limits implementations can share.
 */
#include "converter/decode/format_decoder.h"

#include "converter/decode/decoder_errors.h"
#include "converter/decode/orientation.h"

namespace korvane {

std::optional<ImageLibError> FormatDecoder::read_picture_oriented(Picture& out, std::uint8_t orientation) {
  if (auto error = read_picture(out)) return error;
  apply_orientation(out, orientation);
  return std::nullopt;
}

std::optional<ImageLibError> check_size_limits(const DecoderLimits& limits, std::uint32_t width,
                                               std::uint32_t height) {
  // A limit that is not set never refuses, and a side equal to its limit passes.
  if ((limits.max_width && width > *limits.max_width) || (limits.max_height && height > *limits.max_height)) {
    return limit_error("Image size exceeds limit");
  }
  return std::nullopt;
}

}  // namespace korvane
