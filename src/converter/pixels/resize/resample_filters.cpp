/*
 * Computes which source samples, with what weights, make up each output sample along one axis. A
 * filter is chosen as a kernel and its radius, then the plan builder evaluates it around each
 * output centre, normalises the weights and packs them at a fixed stride. Nothing is shared
 * between calls, so width and height each get their own plan. The nearest-sample lookup uses the
 * same centre mapping and also serves as the builder's fallback.
 */
#include "converter/pixels/resize/resample_filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvane::pixels {

namespace {

double triangle(double x) {
  x = std::fabs(x);
  return x < 1.0 ? 1.0 - x : 0.0;
}

// Catmull-Rom: the cubic with B = 0, C = 0.5.
double catmull_rom(double x) {
  x = std::fabs(x);
  // Both pieces give 0 at x = 1 and the outer one gives 0 again at x = 2, so the curve has no
  // jumps.
  if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
  if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
  return 0.0;
}

double sinc(double x) {
  // The limit at 0 is 1; the formula below would divide zero by zero.
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos3(double x) {
  if (x <= -3.0 || x >= 3.0) return 0.0;
  return sinc(x) * sinc(x / 3.0);
}

}  // namespace

ResampleFilter filter_for(ResizeAlgorithm algorithm) {
  switch (algorithm) {
    case ResizeAlgorithm::Bilinear: return {triangle, 1.0};
    case ResizeAlgorithm::Bicubic: return {catmull_rom, 2.0};
    case ResizeAlgorithm::Lanczos:
    case ResizeAlgorithm::Nearest: break;
  }
  // Reached for Lanczos, and for Nearest too, which has no kernel of its own.
  return {lanczos3, 3.0};
}

std::optional<AxisPlan> make_axis_plan(std::uint32_t in_size, std::uint32_t out_size,
                                       const ResampleFilter& filter) {
  AxisPlan plan;
  plan.in_size = in_size;
  plan.out_size = out_size;
  plan.start.resize(out_size);
  plan.count.resize(out_size);

  const double scale = static_cast<double>(in_size) / out_size;
  // Shrinking 4000 to 1000 gives scale 4, so a Lanczos radius of 3 widens to 12 source samples.
  // Enlarging keeps the factor at 1 and the radius unchanged.
  const double filter_scale = std::max(scale, 1.0);
  const double support = filter.support * filter_scale;
  // Enough room for every window; windows are clipped at the picture edges.
  const auto window = static_cast<std::uint32_t>(
      std::min<double>(in_size, std::ceil(support) * 2.0 + 1.0));
  plan.max_taps = std::max<std::uint32_t>(window, 1);
  // Checked in 64 bits before the table is allocated.
  if (std::uint64_t{out_size} * plan.max_taps > kMaxAxisWeights) return std::nullopt;
  plan.weights.assign(static_cast<std::size_t>(out_size) * plan.max_taps, 0.0f);

  std::vector<double> w(plan.max_taps + 2);
  std::uint32_t widest = 1;
  for (std::uint32_t i = 0; i < out_size; ++i) {
    // Sample centres lie at half positions. At scale 4 with radius 12, output 10 has its centre at
    // 42 and reads source samples 30 to 53.
    const double centre = (i + 0.5) * scale;
    const double lo_f = std::floor(centre - support + 0.5);
    const double hi_f = std::floor(centre + support + 0.5);
    auto lo = static_cast<std::int64_t>(std::max(lo_f, 0.0));
    auto hi = static_cast<std::int64_t>(std::min(hi_f, static_cast<double>(in_size)));
    hi = std::min<std::int64_t>(hi, lo + plan.max_taps);
    double total = 0.0;
    std::int64_t n = 0;
    for (std::int64_t j = lo; j < hi; ++j, ++n) {
      w[n] = filter.kernel((j + 0.5 - centre) / filter_scale);
      total += w[n];
    }
    // Zero weights at either end only cost time.
    std::int64_t first = 0;
    while (first < n && w[first] == 0.0) ++first;
    while (n > first && w[n - 1] == 0.0) --n;
    if (n == first || !(total > 0.0)) {
      // Cannot happen for the filters above; the nearest sample keeps the result sound.
      const std::uint32_t j = nearest_source_index(i, in_size, out_size);
      plan.start[i] = j;
      plan.count[i] = 1;
      plan.weights[static_cast<std::size_t>(i) * plan.max_taps] = 1.0f;
      continue;
    }
    plan.start[i] = static_cast<std::uint32_t>(lo + first);
    plan.count[i] = static_cast<std::uint32_t>(n - first);
    widest = std::max(widest, plan.count[i]);
    float* out = &plan.weights[static_cast<std::size_t>(i) * plan.max_taps];
    // Dividing by the total makes up for windows clipped at the picture's edge, which would
    // otherwise come out darker.
    for (std::int64_t k = first; k < n; ++k) out[k - first] = static_cast<float>(w[k] / total);
  }
  // Shrink the stride to the widest window actually used.
  if (widest < plan.max_taps) {
    // Rows move to a shorter stride, so max_taps must change together with the weights. Slots past
    // a row's count are zero.
    std::vector<float> packed(static_cast<std::size_t>(out_size) * widest);
    for (std::uint32_t i = 0; i < out_size; ++i) {
      std::copy_n(&plan.weights[static_cast<std::size_t>(i) * plan.max_taps], widest,
                  &packed[static_cast<std::size_t>(i) * widest]);
    }
    plan.weights = std::move(packed);
    plan.max_taps = widest;
  }
  return plan;
}

std::uint32_t nearest_source_index(std::uint32_t i, std::uint32_t in_size, std::uint32_t out_size) {
  const double centre = (i + 0.5) * (static_cast<double>(in_size) / out_size);
  const auto j = static_cast<std::uint64_t>(centre);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(j, in_size - 1));
}

}  // namespace korvane::pixels
