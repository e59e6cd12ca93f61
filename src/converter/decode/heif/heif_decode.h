#pragma once

#include <filesystem>

#include "converter/decode/reduced_size.h"
#include "converter/errors/result.h"
#include "converter/picture/picture.h"

namespace korvane {

// Decodes a HEIF/HEIC file's primary image through libheif (which applies the container's
// rotation and mirror): Rgb8/Rgba8 for 8-bit images, Rgb16/Rgba16 for deeper ones with the
// low bits filled by repeating the top ones, with its ICC profile, EXIF block and XMP packet.
// The EXIF orientation is left as stored. Reads the whole file: the caller has checked its
// size against the input ceiling.
// With `wanted`, the smallest thumbnail item that covers the wanted size and shows the
// whole picture the same way up is decoded instead, with `reducedFrom` the primary's sides
// and the primary's metadata; the primary's header checks and ceiling come first, but its
// coded data is then never read, so a primary whose data alone is damaged still gives its
// thumbnail. Without such a thumbnail, or when it fails to decode, the primary is decoded.
Result<DecodedImage> decode_heif(const std::filesystem::path& path, const ReducedSizeWanted& wanted = {});

}  // namespace korvane
