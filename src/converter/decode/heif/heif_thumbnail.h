#pragma once

// Which of a HEIF picture's thumbnail items may stand in for it when it is only shown small.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "converter/picture/picture.h"

namespace korvane {

struct HeifThumbnailCandidate {
  PictureSize size;  // after the item's own rotation, mirror and crop
  bool alpha = false;
};

// The smallest candidate that covers `wanted` on both sides, is no larger than the whole
// picture, has an alpha plane when the picture has one, and shows the whole picture: each
// side within 1% (at least 1 pixel) of the picture's side at the thumbnail's scale, so a
// cropped or stale thumbnail is never taken for the picture. None when no candidate does.
std::optional<std::size_t> choose_heif_thumbnail(std::span<const HeifThumbnailCandidate> candidates, PictureSize whole,
                                                 PictureSize wanted, bool alpha);

}  // namespace korvane
