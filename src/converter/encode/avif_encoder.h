#pragma once

#include <cstdint>

#include "converter/encode/encoded_output.h"
#include "converter/encode/encoder_threads.h"
#include "converter/errors/result.h"
#include "converter/picture/picture.h"

namespace korvane {

// The largest side an AVIF picture may have here.
inline constexpr std::uint32_t kAvifMaxSide = 65535;

// Encodes a picture as a still AVIF: 4:4:4 YCbCr (BT.601 matrix, full range, BT.709
// primaries, sRGB transfer), 8 or 10 bits, with an alpha item only when some pixel is not
// opaque, then adds the EXIF, XMP and ICC metadata. IPTC is never carried.
Result<EncodedOutput> encode_avif(const Picture& picture, std::uint8_t quality, std::uint8_t speed,
                                  bool ten_bit, const EncodeMetadata& metadata,
                                  EncoderThreads threads = EncoderThreads::single_job());

}  // namespace korvane
