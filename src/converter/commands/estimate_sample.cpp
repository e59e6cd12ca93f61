/*
 * Does the arithmetic and pixel copying that let a few tiles stand for a large picture. A layout
 * is computed from the picture's sides, the sample is assembled from it, and the same layout later
 * scales the sample's encoded size back up. The layout must therefore be the one the sample was
 * built with. The last two functions turn encoded bytes into a total and a percentage.
 */
#include "converter/commands/estimate_sample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace korvane {
namespace {

// The test subtracts instead of adding, so it cannot overflow itself; a sum that does not fit
// becomes the largest value.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

std::optional<SampleLayout> estimate_sample_layout(std::uint32_t width, std::uint32_t height) {
  if (width <= kEstimateWholeSide && height <= kEstimateWholeSide) return std::nullopt;
  SampleLayout layout;
  layout.tile_width = std::min(width, kEstimateTileSide);
  layout.tile_height = std::min(height, kEstimateTileSide);
  // Whole tiles only: a side of 600 gives 600 / 256 = 2 columns, and 768 or more gives 3.
  layout.columns = std::min(width / layout.tile_width, kEstimateGridSide);
  layout.rows = std::min(height / layout.tile_height, kEstimateGridSide);
  const std::uint64_t free_x = width - layout.tile_width;
  const std::uint64_t free_y = height - layout.tile_height;
  for (std::uint64_t j = 0; j < layout.rows; ++j) {
    for (std::uint64_t k = 0; k < layout.columns; ++k) {
      // For a width of 4000, free_x is 3744 and the columns start at 624, 1872 and 3120. The last
      // start stays within free_x, so no tile leaves the picture. On smaller sides tiles may
      // overlap: a width of 1000 gives 124, 372 and 620. The products are 64-bit because 5 *
      // free_x can exceed 32 bits.
      layout.tiles.push_back(TilePosition{static_cast<std::uint32_t>((2 * k + 1) * free_x / (2 * layout.columns)),
                                          static_cast<std::uint32_t>((2 * j + 1) * free_y / (2 * layout.rows))});
    }
  }
  return layout;
}

Picture build_estimate_sample(const Picture& picture, const SampleLayout& layout) {
  // Every byte of the sample is a tile's: the cells cover it exactly.
  Picture sample(picture.kind(), layout.sample_width(), layout.sample_height());
  const std::size_t pixel_bytes = std::size_t{picture.channels()} * bytes_per_sample(picture.kind());
  const std::size_t tile_row_bytes = layout.tile_width * pixel_bytes;
  for (std::size_t n = 0; n < layout.tiles.size(); ++n) {
    const TilePosition& from = layout.tiles[n];
    // Tiles are stored row by row, so with 3 columns tile 4 goes to column 1, row 1.
    const std::uint32_t cell_x = layout.tile_width * static_cast<std::uint32_t>(n % layout.columns);
    const std::uint32_t cell_y = layout.tile_height * static_cast<std::uint32_t>(n / layout.columns);
    for (std::uint32_t row = 0; row < layout.tile_height; ++row) {
      std::memcpy(sample.row(cell_y + row) + cell_x * pixel_bytes, picture.row(from.y + row) + from.x * pixel_bytes,
                  tile_row_bytes);
    }
  }
  return sample;
}

std::uint64_t scale_sample_size(std::uint32_t width, std::uint32_t height, std::uint64_t sample_bytes,
                                const SampleLayout& layout) {
  const std::uint64_t area = std::uint64_t{width} * height;
  // At least 1, so that an empty layout cannot cause a division by zero.
  const std::uint64_t sample_area =
      std::max<std::uint64_t>(std::uint64_t{layout.columns} * layout.tile_width * layout.rows * layout.tile_height, 1);
  // A 4000 × 3000 picture whose 768 × 768 sample took 100000 bytes gives 12000000 * 100000 /
  // 589824, about 2034505.
  const double scaled =
      std::round(static_cast<double>(area) * static_cast<double>(sample_bytes) / static_cast<double>(sample_area));
  if (!(scaled > 0)) return 0;  // also NaN
  // This is 2^64; converting a double that large to 64 bits is undefined, so it is caught first.
  if (scaled >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(scaled);
}

std::uint64_t estimated_total_size(std::uint64_t encoded, std::uint64_t profile, std::uint64_t details) {
  return std::max<std::uint64_t>(saturating_add(saturating_add(encoded, profile), details), 1);
}

double estimated_reduction(std::uint64_t input_size, std::uint64_t estimated_size) {
  if (input_size == 0) return 0.0;
  // Subtracted as doubles, since unsigned values would wrap when the output is larger. 1000 to 250
  // bytes gives 75; 1000 to 1200 gives -20, replied as 0.
  const double reduction = (static_cast<double>(input_size) - static_cast<double>(estimated_size)) /
                           static_cast<double>(input_size) * 100.0;
  return reduction < 0 ? 0.0 : reduction;
}

}  // namespace korvane
