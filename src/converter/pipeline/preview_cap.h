#pragma once

#include <cstdint>
#include <optional>

#include "converter/encode/encoded_output.h"

namespace korvane {

// The size a preview is scaled down to so that its longer side is at most `max_dim`: both
// sides times max_dim / longer side, rounded half away from zero, held to 1..max_dim. None
// when the longer side is already at most `max_dim` (the picture is left alone).
std::optional<PictureSize> preview_cap_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_dim);

}  // namespace korvane
