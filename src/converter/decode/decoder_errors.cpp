/*
 * Builds the ImageLibError values that decoders hand back. The text goes in the first field, with
 * the format's code name worked into it where the failure belongs to a format, and the last field
 * is true just for limit_error.
 */
#include "converter/decode/decoder_errors.h"

#include <fmt/format.h>

#include "converter/decode/format_detection.h"

namespace korvane {

ImageLibError format_error(InputFormat format, std::string_view what) {
  return ImageLibError{fmt::format("Format error decoding {}: {}", format_code_name(format), what), {}, false};
}

ImageLibError unsupported_feature_error(InputFormat format, std::string_view feature) {
  return ImageLibError{
      fmt::format("The decoder for {} does not support the format features {}", format_code_name(format), feature),
      {}, false};
}

// Copies the text, so the view need not outlive the call.
ImageLibError limit_error(std::string_view what) { return ImageLibError{std::string(what), {}, true}; }

ImageLibError out_of_memory_error() { return ImageLibError{"out of memory", {}, false}; }

ImageLibError io_decode_error(const AppError& error) { return ImageLibError{error_user_text(error), {}, false}; }

}  // namespace korvane
