#pragma once

#include <cstdint>

namespace korvane {

// Where one row of 4:4:4 planes goes: 8-bit samples at depth 8, 16-bit samples at 10 and 12.
// `alpha` may be null when no alpha plane is wanted.
struct YcbcrRow {
  void* y = nullptr;
  void* cb = nullptr;
  void* cr = nullptr;
  void* alpha = nullptr;
};

// Full-range BT.601 YCbCr of `width` 8-bit RGB (3 channels) or RGBA (4 channels) pixels at
// `depth` 8, 10 or 12 bits, bit-identical to the AVIF library's own conversion of 8-bit samples:
// in single precision and in its order, each sample divided by 255; Y = 0.299 R + 0.587 G +
// 0.114 B; Cb = (B - Y) / 1.772 and Cr = (R - Y) / 1.402 (the divisors computed as 2 (1 - k));
// each scaled by 2^depth - 1, chroma offset by 2^(depth - 1), plus one half, floored and
// clamped. Alpha (only read from 4-channel pixels) is copied at depth 8 and widened to
// (A × (2^depth - 1) + 127) / 255 above it. Vectorised for the running processor.
void rgb8_row_to_ycbcr(const std::uint8_t* pixels, unsigned channels, std::uint32_t width, unsigned depth,
                       const YcbcrRow& out);

}  // namespace korvane
