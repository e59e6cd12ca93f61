#pragma once

#include <cstdint>

#include "converter/encode/encoded_output.h"
#include "converter/encode/encoder_threads.h"
#include "converter/errors/result.h"
#include "converter/picture/picture.h"

namespace korvane {

// The largest side libwebp can store.
inline constexpr std::uint32_t kWebpMaxSide = 16383;

// The quality libwebp receives: 75 when lossless, else the quality with values above 100
// taken as 100.
float webp_quality(std::uint8_t quality, bool lossless);

// libwebp's name of an encoder error code ("VP8_ENC_ERROR_OUT_OF_MEMORY", ...).
const char* webp_error_name(int code);

// Encodes a picture as WebP (8-bit RGB, or RGBA when it has transparency) and adds the
// ICC profile, EXIF and XMP chunks.
Result<EncodedOutput> encode_webp(const Picture& picture, std::uint8_t quality, bool lossless,
                                  const EncodeMetadata& metadata,
                                  EncoderThreads threads = EncoderThreads::single_job());

}  // namespace korvane
