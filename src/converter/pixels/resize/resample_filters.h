#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "converter/records/conversion_options.h"

namespace korvane::pixels {

// A convolution filter: its kernel and the radius outside which the kernel is zero.
struct ResampleFilter {
  double (*kernel)(double x);
  double support;
};

// The filter of a convolution algorithm (bilinear, bicubic, lanczos); nearest has none.
ResampleFilter filter_for(ResizeAlgorithm algorithm);

// The weights that map one axis of `in_size` samples onto `out_size` samples. Each output
// sample i reads the source samples start[i] .. start[i] + count[i] - 1 with the weights
// weights[i * max_taps + k]; the weights of one output sum to 1. When shrinking, the
// filter is stretched by the reduction factor so every source sample under it contributes.
struct AxisPlan {
  std::uint32_t in_size = 0;
  std::uint32_t out_size = 0;
  std::uint32_t max_taps = 0;
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> count;
  std::vector<float> weights;

  // Every output sample is exactly its source sample: the axis keeps its size.
  bool is_identity() const { return in_size == out_size; }
};

// The most weights one axis may hold (64 MiB, four times that once expanded per channel);
// only sides millions of pixels long come near it.
inline constexpr std::uint64_t kMaxAxisWeights = std::uint64_t{16} << 20;

// Nothing when the table would hold more than kMaxAxisWeights weights.
std::optional<AxisPlan> make_axis_plan(std::uint32_t in_size, std::uint32_t out_size,
                                       const ResampleFilter& filter);

// The source sample nearest to the centre of output sample i.
std::uint32_t nearest_source_index(std::uint32_t i, std::uint32_t in_size, std::uint32_t out_size);

}  // namespace korvane::pixels
