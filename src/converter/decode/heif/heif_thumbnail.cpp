/*
 * Picks a thumbnail by comparing declared sides and alpha flags, without decoding anything.
 */
#include "converter/decode/heif/heif_thumbnail.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// For a 4000 by 3000 picture, a 320 by 240 thumbnail has scale 0.08 and fits exactly. One of 320
// by 214 has the same scale but should be 240 high; it is 26 off where 2.4 is allowed, so it
// fails.
bool shows_whole_picture(PictureSize thumbnail, PictureSize whole) {
  const double scale = std::max(double(thumbnail.width) / whole.width, double(thumbnail.height) / whole.height);
  const auto near = [scale](std::uint32_t side, std::uint32_t whole_side) {
    const double expected = whole_side * scale;
    return std::abs(double(side) - expected) <= std::max(1.0, expected * 0.01);
  };
  return near(thumbnail.width, whole.width) && near(thumbnail.height, whole.height);
}

}  // namespace

std::optional<std::size_t> choose_heif_thumbnail(std::span<const HeifThumbnailCandidate> candidates, PictureSize whole,
                                                 PictureSize wanted, bool alpha) {
  // shows_whole_picture divides by these sides.
  if (whole.width == 0 || whole.height == 0) return std::nullopt;
  std::optional<std::size_t> chosen;
  std::uint64_t chosen_area = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const PictureSize size = candidates[i].size;
    if (size.width < wanted.width || size.height < wanted.height) continue;
    if (size.width > whole.width || size.height > whole.height) continue;
    if (alpha && !candidates[i].alpha) continue;
    if (!shows_whole_picture(size, whole)) continue;
    const std::uint64_t area = std::uint64_t{size.width} * size.height;
    // The strict comparison keeps the earlier of two candidates with equal area.
    if (!chosen || area < chosen_area) {
      chosen = i;
      chosen_area = area;
    }
  }
  return chosen;
}

}  // namespace korvane
