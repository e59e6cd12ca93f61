#include "converter/pixels/resize/convolution_resampler.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "converter/pixels/resize/resample_filters.h"
#include "converter/pixels/resize/resample_kernels.h"
#include "converter/pixels/row_bands.h"

namespace korvane::pixels {

namespace {

using kernels::AlphaLayout;

// Working rows kept by one tile at most (beyond it, long vertical windows are summed in
// parts).
constexpr std::size_t kRingBudgetBytes = std::size_t{64} << 20;
// What the working rows of one tile should take: they are read again for every output row,
// so they should stay in the core's own cache.
constexpr std::size_t kRingCacheBytes = std::size_t{256} << 10;
// Below this many multiply-adds a second thread costs more than it saves.
constexpr double kWorkPerThread = 4.0e6;

std::size_t padded(std::size_t floats) {
  return (floats + kernels::kRowPadding - 1) / kernels::kRowPadding * kernels::kRowPadding + kernels::kRowPadding;
}

AlphaLayout alpha_layout(PixelKind kind) {
  if (!has_alpha(kind)) return AlphaLayout::None;
  return channel_count(kind) == 2 ? AlphaLayout::GreyAlpha : AlphaLayout::Rgba;
}

double mean_taps(const AxisPlan& plan) {
  double sum = 0.0;
  for (std::uint32_t c : plan.count) sum += c;
  return plan.out_size == 0 ? 0.0 : sum / plan.out_size;
}

// What every band shares: the two axis plans and the horizontal weights in the layout the
// horizontal kernel reads.
struct Setup {
  const Picture& src;
  Picture& dst;
  AxisPlan h;
  AxisPlan v;
  std::vector<float> h_weights;
  std::size_t h_stride = 0;
  std::uint32_t channels = 0;
  SampleType type = SampleType::U8;
  AlphaLayout alpha = AlphaLayout::None;
  bool vertical_first = false;
};

// Estimated cost of each order in vector multiply-adds, to run the cheaper one: shrinking the
// rows first pays when the horizontal pass is the dear one. Working rows that cannot stay in
// the core's cache (long windows over wide source rows) make an order several times slower.
bool choose_vertical_first(const Setup& s) {
  if (s.h.is_identity() || s.v.is_identity()) return false;
  const double c = s.channels;
  // Per output pixel along x: three channels go tap by tap, the others a vector of taps at once.
  const double h_cost_per_pixel = mean_taps(s.h) * (c == 3 ? 1.0 : c / 8.0);
  const double v_taps = mean_taps(s.v);
  const double v_cost_per_sample = v_taps / 8.0;
  const double w_in = s.h.in_size, w_out = s.h.out_size, h_in = s.v.in_size, h_out = s.v.out_size;
  double horizontal_first = h_in * w_out * h_cost_per_pixel + h_out * w_out * c * v_cost_per_sample;
  double vertical_first = h_out * w_in * c * v_cost_per_sample + h_out * w_out * h_cost_per_pixel;
  // Ring bytes of the narrowest tile (64 output columns) in each order.
  const double narrow = std::min(64.0, w_out);
  const double ring_h = (v_taps + 1) * narrow * c * sizeof(float);
  const double ring_v = (v_taps + 1) * narrow * (w_in / w_out) * c * sizeof(float);
  if (ring_h > 4.0 * kRingCacheBytes) horizontal_first *= 3.0;
  if (ring_v > 4.0 * kRingCacheBytes) vertical_first *= 3.0;
  return vertical_first < horizontal_first;
}

// One tile of the output: rows [y0, y1) of columns [x0, x1).
struct Tile {
  std::uint32_t y0, y1, x0, x1;
};

// Runs one tile. Its working rows cover only the tile's columns (and the source columns
// under them), so they stay in the processor's cache. Allocates; may throw std::bad_alloc.
void run_tile(const Setup& s, const Tile& t) {
  const std::uint32_t c = s.channels;
  const bool h_identity = s.h.is_identity();
  // Source columns under the tile.
  std::uint32_t in_lo = h_identity ? t.x0 : s.h.start[t.x0];
  std::uint32_t in_hi = h_identity ? t.x1 : 0;
  if (!h_identity) {
    for (std::uint32_t x = t.x0; x < t.x1; ++x) {
      in_lo = std::min(in_lo, s.h.start[x]);
      in_hi = std::max(in_hi, s.h.start[x] + s.h.count[x]);
    }
  }
  const std::uint32_t out_pixels = t.x1 - t.x0;
  std::vector<std::uint32_t> starts(h_identity ? 0 : out_pixels);
  for (std::uint32_t x = 0; x < starts.size(); ++x) starts[x] = s.h.start[t.x0 + x] - in_lo;
  const float* h_weights = s.h_weights.data() + static_cast<std::size_t>(t.x0) * s.h_stride;
  const std::uint32_t* h_counts = s.h.count.data() + t.x0;

  const std::size_t in_samples = std::size_t{in_hi - in_lo} * c;
  const std::size_t out_samples = std::size_t{out_pixels} * c;
  const std::size_t in_offset = std::size_t{in_lo} * c * bytes_per_sample(s.src.kind());
  const std::size_t out_offset = std::size_t{t.x0} * c * bytes_per_sample(s.dst.kind());
  // Rows kept in the ring: converted source rows (vertical first) or rows already resampled
  // along x (horizontal first).
  const bool ring_holds_source = s.vertical_first || h_identity;
  const std::size_t ring_samples = ring_holds_source ? in_samples : out_samples;
  const std::size_t ring_len = padded(ring_samples);

  // Room for the windows of two neighbouring rows together.
  std::uint32_t widest = 1;
  for (std::uint32_t y = t.y0; y < t.y1; ++y) {
    const std::uint32_t end = y + 1 < t.y1 ? s.v.start[y + 1] + s.v.count[y + 1] : 0;
    widest = std::max({widest, s.v.count[y], end > s.v.start[y] ? end - s.v.start[y] : 0u});
  }
  const std::size_t budget_rows = std::max<std::size_t>(4, kRingBudgetBytes / (ring_len * sizeof(float)));
  const auto capacity = static_cast<std::uint32_t>(std::min<std::size_t>(widest, budget_rows));

  std::vector<float> ring(capacity * ring_len);
  std::vector<std::int64_t> held(capacity, -1);
  std::vector<const float*> rows(capacity);
  std::vector<float> convert_row(ring_holds_source ? 0 : padded(in_samples));
  std::vector<float> summed(padded(ring_samples));
  std::vector<float> summed_next(padded(ring_samples));
  std::vector<float> resampled(s.vertical_first ? padded(out_samples) : 0);

  const std::size_t in_bytes = in_samples * bytes_per_sample(s.src.kind());
  auto produce = [&](std::uint32_t j, float* out) {
    const std::uint8_t* src_row = s.src.row(j) + in_offset;
    // A tile reads a short piece of each source row, too short for the hardware to see the
    // stream coming: ask for the next row's piece now.
    if (j + 1 < s.src.height()) {
      const std::uint8_t* next = s.src.row(j + 1) + in_offset;
      for (std::size_t b = 0; b < in_bytes; b += 64) __builtin_prefetch(next + b);
    }
    if (ring_holds_source) {
      kernels::load_samples(s.type, src_row, in_samples, s.alpha, out);
      return;
    }
    kernels::load_samples(s.type, src_row, in_samples, s.alpha, convert_row.data());
    kernels::horizontal_pass(convert_row.data(), c, starts.data(), h_counts, h_weights, s.h_stride, out_pixels,
                             out);
  };

  // Makes sure source rows [first, first + n) are in the ring and lists them in `rows`.
  auto gather = [&](std::uint32_t first, std::uint32_t n) {
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t j = first + k;
      const std::uint32_t slot = j % capacity;
      float* row = ring.data() + slot * ring_len;
      if (held[slot] != j) {
        produce(j, row);
        held[slot] = j;
      }
      rows[k] = row;
    }
  };
  // Finishes one output row from its vertical sum.
  auto finish = [&](std::uint32_t y, const float* result) {
    if (s.vertical_first) {
      kernels::horizontal_pass(result, c, starts.data(), h_counts, h_weights, s.h_stride, out_pixels,
                               resampled.data());
      result = resampled.data();
    }
    kernels::store_samples(s.type, result, out_samples, s.alpha, s.dst.row(y) + out_offset);
  };

  std::vector<float> pair_weights(2 * std::size_t{capacity});
  for (std::uint32_t y = t.y0; y < t.y1; ++y) {
    const std::uint32_t first = s.v.start[y];
    const std::uint32_t taps = s.v.count[y];
    const float* weights = &s.v.weights[static_cast<std::size_t>(y) * s.v.max_taps];
    if (taps == 1 && weights[0] == 1.0f) {
      gather(first, 1);
      finish(y, rows[0]);
      continue;
    }
    // Two rows at once when their windows together fit the ring.
    if (y + 1 < t.y1) {
      const std::uint32_t next_first = s.v.start[y + 1];
      const std::uint32_t next_taps = s.v.count[y + 1];
      const std::uint32_t span = std::max(first + taps, next_first + next_taps) - first;
      if (next_first >= first && span <= capacity && next_taps > 1) {
        float* wa = pair_weights.data();
        float* wb = wa + capacity;
        std::fill_n(wa, span, 0.0f);
        std::fill_n(wb, span, 0.0f);
        std::copy_n(weights, taps, wa);
        std::copy_n(&s.v.weights[static_cast<std::size_t>(y + 1) * s.v.max_taps], next_taps, wb + (next_first - first));
        gather(first, span);
        kernels::vertical_pass_pair(rows.data(), wa, wb, span, ring_samples, summed.data(), summed_next.data());
        finish(y, summed.data());
        finish(y + 1, summed_next.data());
        ++y;
        continue;
      }
    }
    // Windows longer than the ring are summed in parts.
    for (std::uint32_t done = 0; done < taps; done += capacity) {
      const std::uint32_t part = std::min(capacity, taps - done);
      gather(first + done, part);
      kernels::vertical_pass(rows.data(), weights + done, part, ring_samples, summed.data(), done > 0);
    }
    finish(y, summed.data());
  }
}

// Output columns per tile: as many as keep the ring of working rows within the cache budget.
std::uint32_t strip_width(const Setup& s) {
  const std::uint32_t out_w = s.h.out_size;
  const double taps_v = std::max<double>(1.0, mean_taps(s.v) + 1.0);
  // Ring floats per output column.
  const bool ring_holds_source = s.vertical_first || s.h.is_identity();
  const double per_column = s.channels * (ring_holds_source ? static_cast<double>(s.h.in_size) / out_w : 1.0);
  const double columns = static_cast<double>(kRingCacheBytes) / (sizeof(float) * taps_v * per_column);
  const auto width = static_cast<std::uint32_t>(std::clamp(columns, 64.0, static_cast<double>(out_w)));
  // Even strips: the last one is not a sliver.
  const std::uint32_t strips = (out_w + width - 1) / width;
  return (out_w + strips - 1) / strips;
}

// Runs output rows [y0, y1), strip by strip.
void run_band(const Setup& s, std::uint32_t y0, std::uint32_t y1, std::uint32_t strip) {
  for (std::uint32_t x0 = 0; x0 < s.h.out_size; x0 += strip) {
    run_tile(s, Tile{y0, y1, x0, std::min(s.h.out_size, x0 + strip)});
  }
}

// The horizontal weights as the kernel reads them: expanded per channel, except for three
// channels.
void lay_out_horizontal_weights(Setup& s) {
  if (s.channels == 3) {
    s.h_stride = s.h.max_taps;
    s.h_weights = s.h.weights;
    return;
  }
  s.h_stride = kernels::expanded_stride(s.channels, s.h.max_taps);
  s.h_weights.assign(s.h.out_size * s.h_stride, 0.0f);
  for (std::uint32_t i = 0; i < s.h.out_size; ++i) {
    const float* w = &s.h.weights[static_cast<std::size_t>(i) * s.h.max_taps];
    float* out = &s.h_weights[i * s.h_stride];
    for (std::uint32_t k = 0; k < s.h.count[i]; ++k) {
      for (std::uint32_t ch = 0; ch < s.channels; ++ch) out[k * s.channels + ch] = w[k];
    }
  }
}

unsigned useful_threads(const Setup& s, unsigned threads) {
  const double work = static_cast<double>(s.v.out_size) * s.h.out_size * s.channels *
                      (mean_taps(s.h) + mean_taps(s.v));
  const double by_work = work / kWorkPerThread;
  unsigned n = std::max(1u, threads);
  n = std::min<unsigned>(n, static_cast<unsigned>(std::max(1.0, by_work)));
  // Each band should hold several rows so shared source rows are not converted too often.
  n = std::min<unsigned>(n, std::max<std::uint32_t>(1, s.v.out_size / 8));
  return n;
}

}  // namespace

Status convolve_resize(const Picture& src, Picture& dst, ResizeAlgorithm algorithm, unsigned threads) {
  const ResampleFilter filter = filter_for(algorithm);
  std::optional<AxisPlan> h = make_axis_plan(src.width(), dst.width(), filter);
  std::optional<AxisPlan> v = make_axis_plan(src.height(), dst.height(), filter);
  if (!h || !v) return resize_error_context("the picture is too long on one side to be resampled this much");

  Setup s{src, dst, std::move(*h), std::move(*v)};
  s.channels = channel_count(src.kind());
  s.type = sample_type(src.kind());
  s.alpha = alpha_layout(src.kind());
  lay_out_horizontal_weights(s);
  s.vertical_first = choose_vertical_first(s);

  const unsigned bands = useful_threads(s, threads);
  std::atomic<bool> out_of_memory{false};
  const std::uint32_t strip = strip_width(s);
  auto guarded_band = [&](std::uint32_t y0, std::uint32_t y1) {
    try {
      run_band(s, y0, y1, strip);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
  };
  run_row_bands(dst.height(), bands, guarded_band);
  if (out_of_memory) return resize_error_context("out of memory");
  return {};
}

void nearest_resize(const Picture& src, Picture& dst) {
  const std::size_t pixel_bytes = std::size_t{src.channels()} * bytes_per_sample(src.kind());
  std::vector<std::size_t> x_offsets(dst.width());
  for (std::uint32_t x = 0; x < dst.width(); ++x) {
    x_offsets[x] = nearest_source_index(x, src.width(), dst.width()) * pixel_bytes;
  }
  for (std::uint32_t y = 0; y < dst.height(); ++y) {
    const std::uint8_t* in = src.row(nearest_source_index(y, src.height(), dst.height()));
    std::uint8_t* out = dst.row(y);
    for (std::uint32_t x = 0; x < dst.width(); ++x, out += pixel_bytes) {
      std::memcpy(out, in + x_offsets[x], pixel_bytes);
    }
  }
}

}  // namespace korvane::pixels
