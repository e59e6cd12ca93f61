/*
 * Maps quality, speed, picture size and pixel values to what AV1 encoding takes; it keeps no
 * state, so each result depends on the arguments alone. The quantizer mapping expects a quality
 * already brought into range, and its index can be reduced to one of 64 encoder steps and turned
 * back into an index.
 */
#include "converter/encode/avif_settings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace korvane {

namespace {

// The AV1 encoder's 64 quantizer steps as base quantizer indices.
constexpr std::array<std::uint8_t, 64> kStepIndex = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
    64,  68,  72,  76,  80,  84,  88,  92,  96,  100, 104, 108, 112, 116, 120, 124,
    128, 132, 136, 140, 144, 148, 152, 156, 160, 164, 168, 172, 176, 180, 184, 188,
    192, 196, 200, 204, 208, 212, 216, 220, 224, 228, 232, 236, 240, 244, 249, 255};

int floor_log2(std::uint64_t n) { return static_cast<int>(std::bit_width(n)) - 1; }

std::uint16_t round_clamp_10(float v) {
  const float r = std::round(v);  // halves away from zero
  // Written so that NaN fails it as well, since casting NaN to an integer is undefined.
  if (!(r > 0.0f)) return 0;
  if (r >= 1023.0f) return 1023;
  return static_cast<std::uint16_t>(r);
}

}  // namespace

std::uint8_t avif_quality(std::uint8_t quality) {
  if (quality == 0) return 1;
  return quality > 100 ? 100 : quality;
}

std::uint8_t avif_alpha_quality(std::uint8_t quality) {
  return std::max<std::uint8_t>(avif_quality(quality), 80);
}

std::uint8_t avif_speed(std::uint8_t speed) {
  if (speed == 0) return 1;
  return speed > 10 ? 10 : speed;
}

std::uint8_t avif_quantizer_for_quality(std::uint8_t quality) {
  const float q = static_cast<float>(quality) / 100.0f;
  float x;
  if (q >= 0.82f) {
    x = (1.0f - q) * 2.6f;
  } else if (q > 0.25f) {
    x = 0.875f - 0.5f * q;
  } else {
    x = 1.0f - q;
  }
  // Quality 90 gives x = 0.26 and index 66; quality 50 gives 0.625 and 159.
  const float index = std::round(x * 255.0f);
  if (!(index > 0.0f)) return 0;
  if (index >= 255.0f) return 255;
  return static_cast<std::uint8_t>(index);
}

int aom_quantizer_step(std::uint8_t quantizer_index) {
  int best = 0;
  int best_distance = 256;
  for (int step = 0; step < static_cast<int>(kStepIndex.size()); ++step) {
    const int distance = std::abs(int{kStepIndex[static_cast<std::size_t>(step)]} - quantizer_index);
    // The strict comparison keeps the earlier step on a tie: index 66 lies 2 from both 64 and 68,
    // and step 16 wins.
    if (distance < best_distance) {
      best = step;
      best_distance = distance;
    }
  }
  return best;
}

std::uint8_t aom_step_index(int step) {
  return kStepIndex[static_cast<std::size_t>(std::clamp(step, 0, 63))];
}

AvifTileLayout avif_tile_layout(std::uint32_t width, std::uint32_t height) {
  constexpr std::uint64_t kMinTileArea = 512 * 512;
  constexpr std::uint64_t kMaxTiles = 8;
  if (width == 0 || height == 0) return {};
  const std::uint64_t area = std::uint64_t{width} * height;
  const std::uint64_t tiles = std::min(kMaxTiles, (area + kMinTileArea - 1) / kMinTileArea);
  const int tiles_log2 = floor_log2(tiles);
  const std::uint32_t longer = std::max(width, height);
  const std::uint32_t shorter = std::min(width, height);
  // The shorter side gets half of what the aspect ratio leaves over, the longer side the rest.
  const int shorter_log2 = std::max(0, tiles_log2 - floor_log2(longer / shorter)) / 2;
  // At 4000 × 3000 the cap gives 8 tiles, log2 3; the shorter side gets 1 and the longer 2, so 2
  // rows and 4 columns. At 4096 × 512 the ratio of 8 uses up all three: 1 row and 8 columns.
  const int longer_log2 = tiles_log2 - shorter_log2;
  return width >= height ? AvifTileLayout{shorter_log2, longer_log2} : AvifTileLayout{longer_log2, shorter_log2};
}

int aom_encoder_threads(unsigned share) {
  constexpr std::uint64_t kMostThreads = 64;
  // Widened before doubling so that a large share cannot wrap; 0 gives 2 and 40 gives 64.
  return static_cast<int>(std::clamp<std::uint64_t>(std::uint64_t{share} * 2, 2, kMostThreads));
}

YCbCr10 rgb16_to_ycbcr10(std::uint16_t r16, std::uint16_t g16, std::uint16_t b16) {
  constexpr float k = 1023.0f / 65535.0f;
  const float r = static_cast<float>(r16) * k;
  const float g = static_cast<float>(g16) * k;
  const float b = static_cast<float>(b16) * k;
  const float y = 0.299f * r + 0.587f * g + 0.114f * b;
  const float cb = (b - y) * 0.5643341f + 512.0f;  // 0.5 / (1 − 0.114)
  const float cr = (r - y) * 0.7132668f + 512.0f;  // 0.5 / (1 − 0.299)
  // Clamping matters at the edges: pure blue gives a cb near 1023.5, which is stored as 1023.
  return YCbCr10{round_clamp_10(y), round_clamp_10(cb), round_clamp_10(cr)};
}

std::uint16_t alpha16_to_10(std::uint16_t a) {
  // Adding half the divisor rounds to nearest, and the largest sum still fits in 32 bits; 32768
  // gives 512.
  return static_cast<std::uint16_t>((std::uint32_t{a} * 1023u + 32767u) / 65535u);
}

}  // namespace korvane
