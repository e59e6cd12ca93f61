#pragma once

#include <cstdint>

#include "converter/encode/encoded_output.h"
#include "converter/errors/result.h"
#include "converter/picture/picture.h"
#include "converter/records/conversion_options.h"

namespace korvane {

// The largest side a JPEG frame header can state.
inline constexpr std::uint32_t kJpegMaxSide = 65535;

// Largest metadata blocks a JPEG carries (each marker payload stays within 65533 bytes).
inline constexpr std::size_t kJpegMaxExif = 65527;
inline constexpr std::size_t kJpegMaxXmp = 65504;
inline constexpr std::size_t kJpegIccChunk = 65519;
inline constexpr std::size_t kJpegMaxIcc = 254 * kJpegIccChunk;  // 16641826
inline constexpr std::size_t kJpegMaxIptc = 65519;

// 0 is taken as 1, values above 100 as 100.
int jpeg_quality(std::uint8_t quality);

// Encodes a picture as a baseline JPEG with the standard tables scaled by quality, JFIF 1.02,
// and APP1 EXIF, APP1 XMP, APP2 ICC and APP13 IPTC segments. Transparent pixels are laid on
// white; grey kinds stay one grey component.
Result<EncodedOutput> encode_jpeg(const Picture& picture, std::uint8_t quality,
                                  ChromaSubsampling chroma, const EncodeMetadata& metadata);

}  // namespace korvane
