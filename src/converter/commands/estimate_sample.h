#pragma once

// How a size estimate stands for a large picture: at most nine tiles spread evenly over it,
// encoded together as one small picture, whose encoded size is scaled up by area.

#include <cstdint>
#include <optional>
#include <vector>

#include "converter/picture/picture.h"

namespace korvane {

// Pictures with both sides up to this are encoded whole.
inline constexpr std::uint32_t kEstimateWholeSide = 768;
inline constexpr std::uint32_t kEstimateTileSide = 256;
inline constexpr std::uint32_t kEstimateGridSide = 3;

struct TilePosition {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const TilePosition&) const = default;
};

// The tiles of one picture: each tile_width × tile_height, in a grid of columns × rows,
// positions row by row; the sample is the tiles laid side by side in the same grid.
struct SampleLayout {
  std::uint32_t tile_width = 0;
  std::uint32_t tile_height = 0;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::vector<TilePosition> tiles;

  std::uint32_t sample_width() const { return columns * tile_width; }
  std::uint32_t sample_height() const { return rows * tile_height; }
  bool operator==(const SampleLayout&) const = default;
};

// None when the picture is encoded whole (both sides at most 768). Otherwise tiles of
// min(side, 256), min(side div tile, 3) of them per direction, each centred in its cell of
// a grid laid over the picture: x = (2k + 1)(W − tw) div 2c, y = (2j + 1)(H − th) div 2r.
std::optional<SampleLayout> estimate_sample_layout(std::uint32_t width, std::uint32_t height);

// The sample picture: the picture's kind, each tile copied unchanged into its cell.
Picture build_estimate_sample(const Picture& picture, const SampleLayout& layout);

// The encoded size of the whole picture from that of its sample: W × H × L ÷ sample area,
// rounded half away from zero, saturating.
std::uint64_t scale_sample_size(std::uint32_t width, std::uint32_t height, std::uint64_t sample_bytes,
                                const SampleLayout& layout);

// The estimate's total (encoded bytes + profile + details), at least 1.
std::uint64_t estimated_total_size(std::uint64_t encoded, std::uint64_t profile, std::uint64_t details);

// How much smaller than the input the output is, in percent: 0 for an input of 0 bytes and
// for an output that is not smaller.
double estimated_reduction(std::uint64_t input_size, std::uint64_t estimated_size);

}  // namespace korvane
