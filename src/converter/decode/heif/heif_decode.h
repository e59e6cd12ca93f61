#pragma once

#include <filesystem>

#include "converter/errors/result.h"
#include "converter/picture/picture.h"

namespace korvane {

// Decodes a HEIF/HEIC file's primary image through libheif (which applies the container's
// rotation and mirror): Rgb8/Rgba8 for 8-bit images, Rgb16/Rgba16 for deeper ones with the
// low bits filled by repeating the top ones, with its ICC profile, EXIF block and XMP packet.
// The EXIF orientation is left as stored. Reads the whole file: the caller has checked its
// size against the input ceiling.
Result<DecodedImage> decode_heif(const std::filesystem::path& path);

}  // namespace korvane
