/*
 * Scales both sides of a picture by one factor, so the proportions hold apart from rounding: 4000
 * x 3000 capped at 1000 gives a factor of 0.25 and 1000 x 750.
 */
#include "converter/pipeline/preview_cap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane {
namespace {

// Rounds half away from zero into the unsigned 32-bit range (negative gives 0, too large
// the maximum).
std::uint32_t round_to_u32(double value) {
  const double rounded = std::round(value);
  // Written as a negated comparison so that NaN also gives 0, since casting it would be undefined.
  if (!(rounded > 0.0)) return 0;
  if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(rounded);
}

std::uint32_t capped_side(std::uint32_t side, double scale, std::uint32_t max_dim) {
  const std::uint32_t scaled = std::min(round_to_u32(static_cast<double>(side) * scale), max_dim);
  // A very thin picture keeps one pixel: 10000 x 3 capped at 100 scales the 3 to 0.03, which
  // rounds to 0.
  return scaled == 0 ? 1 : scaled;
}

}  // namespace

std::optional<PictureSize> preview_cap_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_dim) {
  const std::uint32_t longer = std::max(width, height);
  if (longer <= max_dim) return std::nullopt;
  const double scale = static_cast<double>(max_dim) / static_cast<double>(longer);
  return PictureSize{capped_side(width, scale, max_dim), capped_side(height, scale, max_dim)};
}

}  // namespace korvane
