#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "converter/errors/result.h"
#include "converter/picture/picture.h"
#include "converter/runner/cancel_check.h"

namespace korvane {

// The bytes of an ICO file holding the picture at every normalised size (see
// normalize_icon_sizes), smallest first: the picture is taken to sRGB once when its profile
// is not sRGB already (a failed conversion keeps the pixels as they are), then for each
// size scaled with Lanczos to cover the square (small pictures are enlarged), centre-cropped,
// made 8-bit RGBA and stored as PNG. No profile is stored. The cancellation check is asked
// before each entry. Nothing is written: a failure leaves no partial file anywhere.
Result<std::vector<std::uint8_t>> render_icon_set(const Picture& picture, std::span<const std::uint8_t> icc_profile,
                                                  std::span<const std::uint32_t> sizes, const CancelCheck& cancel);

}  // namespace korvane
