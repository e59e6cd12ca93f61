#pragma once

#include <cstdint>
#include <span>

#include "converter/picture/picture.h"

namespace korvane {

// The decoder has already turned the picture upright, so an orientation in the XMP packet
// would turn it a second time in other programs. Sets every single-digit value written
// after "tiff:Orientation" (attribute or element form, blanks, quotes, "=" and ">" skipped)
// to 1. Works on bytes: the packet need not be valid UTF-8. Multi-digit values, letters and
// a digit that is the packet's last byte are left as they are.
void reset_xmp_orientation(ByteBlock& packet);

// A copy of the packet with its orientation reset.
ByteBlock xmp_with_orientation_reset(std::span<const std::uint8_t> packet);

}  // namespace korvane
