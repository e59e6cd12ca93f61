#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "converter/picture/picture.h"

namespace korvane {

// For a caller that only shows the picture scaled down: given the whole picture's
// display-oriented sides, the size it will scale to (none: it needs the whole picture).
using ReducedSizeWanted = std::function<std::optional<PictureSize>(std::uint32_t width, std::uint32_t height)>;

}  // namespace korvane
