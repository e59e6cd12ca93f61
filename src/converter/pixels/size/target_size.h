#pragma once

#include <cstdint>

#include "converter/errors/result.h"
#include "converter/records/resize_mode.h"

namespace korvane {

// The largest side, in pixels, that a resize mode may ask for or a resize may grow to.
inline constexpr std::uint32_t kMaxTargetSide = 16384;

// The size to resample to and, for cover, the centre crop that follows.
struct TargetSize {
  std::uint32_t resizeWidth = 0;
  std::uint32_t resizeHeight = 0;
  std::uint32_t cropWidth = 0;   // equals resizeWidth unless crop is set
  std::uint32_t cropHeight = 0;  // equals resizeHeight unless crop is set
  bool crop = false;

  bool operator==(const TargetSize&) const = default;
};

// Checks the members of a resize mode on their own (sides 1..16384, percentage at least 1).
Status validate_resize_mode(const ResizeMode& mode);

// The output size of a source picture under a resize mode. Fails when the mode is invalid or
// the result would grow a side past 16384 pixels.
Result<TargetSize> compute_target_size(std::uint32_t source_width, std::uint32_t source_height,
                                       const ResizeMode& mode, bool lock_aspect_ratio,
                                       bool prevent_upscale);

}  // namespace korvane
