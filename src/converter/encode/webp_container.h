#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "converter/encode/encoded_output.h"

namespace korvane {

// Appends one RIFF chunk: the four-character code, the little-endian 32-bit payload size,
// the payload and a zero pad byte when the size is odd (not counted in the size).
void write_webp_chunk(std::vector<std::uint8_t>& out, std::string_view code, ByteView payload);

// Puts the given ICC profile, EXIF block and XMP packet around libwebp's output in a VP8X
// file. Any problem (an unexpected layout, an animation, a block too large) leaves the file
// as libwebp wrote it, with every flag false. IPTC is never carried.
EncodedOutput add_webp_metadata(std::vector<std::uint8_t> encoded, std::uint32_t width,
                                std::uint32_t height, const EncodeMetadata& metadata);

}  // namespace korvane
