#pragma once

#include <cstdint>
#include <span>

#include "converter/errors/result.h"
#include "converter/picture/picture.h"

namespace korvane {

// The picture's pixels taken from the profile's colours to sRGB, as a new picture. RGB
// profiles go through an 8-bit or 16-bit transform (grey pictures become RGB, float pictures
// 16-bit); a GRAY profile on a grey picture goes through a lookup table and stays grey. Alpha
// is carried over unchanged. CMYK and unknown profiles, and GRAY profiles on colour pictures,
// are refused.
Result<Picture> convert_picture_to_srgb(const Picture& picture, std::span<const std::uint8_t> profile);

}  // namespace korvane
