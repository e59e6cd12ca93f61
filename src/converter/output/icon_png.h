#pragma once

#include <cstdint>
#include <vector>

#include "converter/errors/result.h"
#include "converter/picture/picture.h"

namespace korvane {

// The PNG of an 8-bit RGBA picture as it is: colour type RGBA at 8 bits even when every
// pixel is opaque, as icon entries are stored. Fails with "Failed to encode icon entry"
// over the encoder's text.
Result<std::vector<std::uint8_t>> encode_icon_png(const Picture& rgba8);

}  // namespace korvane
