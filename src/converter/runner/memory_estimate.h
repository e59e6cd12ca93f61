#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "converter/records/conversion_options.h"

namespace korvane {

// Bytes per output pixel that encoding into a format needs: avif 40, webp 12, png 10, jpg 6.
std::uint64_t memory_factor(OutputFormat format);

// What a batch job's estimate reads of its input, without decoding it.
struct EstimateFacts {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 8;
  // Width and height of the resize step for the job's options; none when the target size
  // could not be computed (the source size counts then).
  std::optional<std::pair<std::uint32_t, std::uint32_t>> resized;
};

// Pixels assumed for an input whose facts cannot be read: such a file counts as a large one
// rather than a free one.
inline constexpr std::uint64_t kUnknownPicturePixels = 24'000'000;
inline constexpr std::uint64_t kJobMemoryOverhead = 16 * 1024 * 1024;

// Target pixels × factor + source pixels × 10 (doubled for more than 8 bits per sample)
// + 16 MiB; saturating instead of wrapping.
std::uint64_t batch_memory_estimate(const std::optional<EstimateFacts>& facts, OutputFormat format);

// Target pixels × factor + half the target pixels × 10 + 16 MiB (the source is decoded
// already); saturating.
std::uint64_t multisize_memory_estimate(std::uint64_t target_pixels, OutputFormat format);

}  // namespace korvane
