#pragma once

#include <cstdint>

namespace korvane {

// Quality 0 is taken as 1, values above 100 as 100.
std::uint8_t avif_quality(std::uint8_t quality);
// The alpha plane's quality: the larger of the quality and 80.
std::uint8_t avif_alpha_quality(std::uint8_t quality);
// Speed 0 is taken as 1, values above 10 as 10 (1 slowest, 10 fastest).
std::uint8_t avif_speed(std::uint8_t speed);

// The base quantizer index (0 best, 255 worst) for a quality of 1 to 100, computed in single
// precision: q = quality / 100; x = (1 − q) × 2.6 from q = 0.82, 0.875 − q / 2 above 0.25,
// else 1 − q; x × 255 rounded half away from zero.
std::uint8_t avif_quantizer_for_quality(std::uint8_t quality);

// The AV1 encoder's quantizer step (0..63) whose index is nearest to a 0..255 quantizer
// index; of two equally near steps the finer one.
int aom_quantizer_step(std::uint8_t quantizer_index);
// The quantizer index that step stands for.
std::uint8_t aom_step_index(int step);

// How an AVIF picture is cut into tiles, as log2 of the tile rows and columns.
struct AvifTileLayout {
  int rowsLog2 = 0;
  int colsLog2 = 0;
  bool operator==(const AvifTileLayout&) const = default;
};

// The tile layout of a picture, from its size alone: the AV1 encoder's output then does not
// depend on how many threads it has, so a picture gets the same bytes in a single conversion
// and in a batch. It is the layout the AVIF library's automatic tiling picks: tiles of at
// least 512 × 512 pixels, at most 8 of them, a power of two; the longer side is cut into more
// tiles, the more so the longer it is.
AvifTileLayout avif_tile_layout(std::uint32_t width, std::uint32_t height);

// The AV1 encoder's threads for a conversion's thread share. The encoder takes a different
// road with one thread than with several (its row-based multithreading changes the
// bitstream); from two up, the bytes are the same for any count, so it never gets fewer than
// two and a picture encodes the same everywhere. It keeps its threads busy only part of the
// time, and a batch job's share is fixed when it is admitted, so it gets twice the share and
// the system's scheduler fills the gaps. The encoder refuses more than 64 threads.
int aom_encoder_threads(unsigned share);

// One pixel of 10-bit full-range BT.601 YCbCr.
struct YCbCr10 {
  std::uint16_t y;
  std::uint16_t cb;
  std::uint16_t cr;
};

// 16-bit RGB to 10-bit full-range YCbCr (BT.601), in single precision.
YCbCr10 rgb16_to_ycbcr10(std::uint16_t r, std::uint16_t g, std::uint16_t b);
// 16-bit alpha to 10 bits, rounded to nearest.
std::uint16_t alpha16_to_10(std::uint16_t a);

}  // namespace korvane
