#pragma once

#include <cstdint>

#include "converter/picture/picture.h"

namespace korvane {

// Conversions between pixel kinds, with the usual full-range scalings: 8 to 16 bits × 257,
// 16 to 8 bits rounded (v / 257), floating point clamped to 0..1 (NaN as 0) and rounded;
// grey is repeated into red, green and blue; colour becomes grey by Rec. 709 luma; a
// missing alpha channel is fully opaque, an alpha channel the target lacks is dropped.

// Converts one row of `width` pixels. The rows may not overlap.
void convert_pixel_row(PixelKind from, const std::uint8_t* src, std::uint32_t width, PixelKind to,
                       std::uint8_t* dst);

// A new picture of kind `to` (a plain copy when the kind is already `to`).
Picture convert_pixel_kind(const Picture& picture, PixelKind to);

}  // namespace korvane
