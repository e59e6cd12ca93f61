#include "converter/decode/format_decoder.h"

#include "converter/decode/orientation.h"

namespace korvane {

std::optional<ImageLibError> FormatDecoder::read_picture_oriented(Picture& out, std::uint8_t orientation) {
  if (auto error = read_picture(out)) return error;
  apply_orientation(out, orientation);
  return std::nullopt;
}

}  // namespace korvane
