#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "converter/picture/picture.h"

namespace korvane {

// The source's EXIF block made fit for the output picture: sizes set to the new width and
// height, orientation 1, colour space sRGB after a conversion to sRGB, the thumbnail
// removed; every other tag and the byte order stay as they were. A leading "Exif\0\0" is
// dropped. Nothing when the block has no TIFF header or is shorter than 8 bytes. A structure
// that cannot be walked is left as it is.
std::optional<ByteBlock> rebuild_exif(std::span<const std::uint8_t> exif, std::uint32_t width,
                                      std::uint32_t height, bool converted_to_srgb);

// For a picture converted to sRGB only after a first encoding: the source block rebuilt for
// this size with the colour space marked sRGB, or nothing when there is no block or metadata
// are stripped.
std::optional<ByteBlock> rebuild_exif_for_picture(const std::optional<ByteBlock>& source_exif, bool strip_metadata,
                                                  std::uint32_t width, std::uint32_t height);

}  // namespace korvane
