// Compiled once per SIMD target through Highway's foreach_target; the functions at the end
// pick the best compiled target for the running processor.
#undef HWY_TARGET_INCLUDE
// Highway includes this path again for each target it compiles, so it must keep matching the
// file's real location.
#define HWY_TARGET_INCLUDE "converter/pixels/resize/resample_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cmath>

#include "converter/pixels/resize/resample_kernels.h"
#include "converter/pixels/resize/resample_scalar.h"

// Everything down to HWY_AFTER_NAMESPACE is compiled with the current target's instructions
// enabled. HWY_NAMESPACE expands to a different name for each target, so the copies made by the
// repeated includes do not collide.
HWY_BEFORE_NAMESPACE();
namespace korvane::pixels::kernels {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR

// The fallback target has one lane: the plain loops do the same work.
void LoadSamples(SampleType type, const std::uint8_t* src, std::size_t samples, AlphaLayout alpha, float* dst) {
  scalar::load_samples(type, src, samples, alpha, dst);
}
void StoreSamples(SampleType type, const float* src, std::size_t samples, AlphaLayout alpha, std::uint8_t* dst) {
  scalar::store_samples(type, src, samples, alpha, dst);
}
void HorizontalPass(const float* src, std::uint32_t channels, const std::uint32_t* start, const std::uint32_t* count,
                    const float* weights, std::size_t stride, std::uint32_t out_pixels, float* dst) {
  // Three-channel weights arrive as planned, one per tap, which is the layout the plain loop
  // reads. The other channel counts arrive expanded, so the plain loop would pick up the wrong
  // weights and the sums are formed below instead.
  if (channels == 3) return scalar::horizontal_pass(src, channels, start, count, weights, stride, out_pixels, dst);
  // Expanded weights: weight k of channel c sits at k * channels + c.
  for (std::uint32_t i = 0; i < out_pixels; ++i) {
    const float* w = weights + i * stride;
    const float* s = src + static_cast<std::size_t>(start[i]) * channels;
    for (std::uint32_t c = 0; c < channels; ++c) {
      float acc = 0.0f;
      for (std::uint32_t k = 0; k < count[i]; ++k) acc += w[k * channels + c] * s[k * channels + c];
      dst[static_cast<std::size_t>(i) * channels + c] = acc;
    }
  }
}
void VerticalPass(const float* const* rows, const float* weights, std::uint32_t taps, std::size_t samples,
                  float* dst, bool accumulate) {
  scalar::vertical_pass(rows, weights, taps, samples, dst, accumulate);
}
void VerticalPassPair(const float* const* rows, const float* weights_a, const float* weights_b,
                      std::uint32_t taps, std::size_t samples, float* dst_a, float* dst_b) {
  // Two separate overwriting passes give the same sums as a merged loop; with one lane there is no
  // shared vector load to gain from.
  scalar::vertical_pass(rows, weights_a, taps, samples, dst_a, false);
  scalar::vertical_pass(rows, weights_b, taps, samples, dst_b, false);
}

#else


using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;

// Lanes holding alpha: every second or every fourth lane, matching the pixel layout (vectors
// always hold whole pixels because their lane count is a multiple of four).
template <class D>
HWY_INLINE hn::Mask<D> alpha_lanes(D d, AlphaLayout alpha) {
  // Works because both layouts have a power-of-two pixel size: the lane number masked with size -
  // 1 is the position inside the pixel. For Rgba the mask is 3, which selects lanes 3, 7, 11 and
  // so on; for GreyAlpha it is 1, which selects every odd lane.
  const hn::RebindToSigned<D> di;
  const auto last = hn::Set(di, static_cast<int32_t>(static_cast<int>(alpha) - 1));
  return hn::RebindMask(d, hn::Eq(hn::And(hn::Iota(di, 0), last), last));
}

// Each pixel's alpha copied into all of its lanes.
template <class V>
HWY_INLINE V spread_alpha(V v, AlphaLayout alpha) {
  // Broadcast<3> works within each 128-bit block, and a block is exactly one RGBA pixel. DupOdd
  // turns (g0, a0, g1, a1) into (a0, a0, a1, a1). The layout must not be None, which would fall
  // into the DupOdd branch.
  return alpha == AlphaLayout::Rgba ? hn::Broadcast<3>(v) : hn::DupOdd(v);
}

// Reads one full vector of samples, so the caller must have Lanes(d) samples left from i on. The
// index counts samples, not bytes. Integer samples are widened to signed 32-bit lanes before the
// conversion and keep their own range: a U8 sample of 255 becomes 255.0, not 1.0.
template <class D>
HWY_INLINE hn::Vec<D> load_vector(D d, SampleType type, const std::uint8_t* src, std::size_t i) {
  const hn::RebindToSigned<D> di;
  switch (type) {
    case SampleType::U8: {
      const hn::Rebind<std::uint8_t, D> du8;
      return hn::ConvertTo(d, hn::PromoteTo(di, hn::LoadU(du8, src + i)));
    }
    case SampleType::U16: {
      const hn::Rebind<std::uint16_t, D> du16;
      const auto* p = reinterpret_cast<const std::uint16_t*>(src) + i;
      return hn::ConvertTo(d, hn::PromoteTo(di, hn::LoadU(du16, p)));
    }
    case SampleType::F32:
      break;
  }
  return hn::LoadU(d, reinterpret_cast<const float*>(src) + i);
}

// Whole vectors are converted first and the scalar loop finishes the tail from the same index. The
// vector loop stops while a full vector still fits, so no source byte past the last sample is
// read. As n is a multiple of four, the tail begins on a pixel boundary, which the scalar loop
// needs when there is alpha.
void LoadSamples(SampleType type, const std::uint8_t* src, std::size_t samples, AlphaLayout alpha,
                 float* dst) {
  const DF d;
  const std::size_t n = hn::Lanes(d);
  std::size_t i = 0;
  if (alpha == AlphaLayout::None) {
    for (; i + n <= samples; i += n) hn::StoreU(load_vector(d, type, src, i), d, dst + i);
    return scalar::load_samples(type, src, samples, alpha, dst, i);
  }
  const float inv_max = 1.0f / scalar::alpha_max(type);
  const auto is_alpha = alpha_lanes(d, alpha);
  const auto one = hn::Set(d, 1.0f);
  const auto scale = hn::Set(d, inv_max);
  for (; i + n <= samples; i += n) {
    const auto v = load_vector(d, type, src, i);
    // Colour lanes are scaled by alpha / maximum, while alpha lanes are multiplied by 1 and so
    // keep their stored range. A U8 pixel (200, 100, 50, 128) gets the factor 128 / 255 = 0.502
    // and becomes about (100.4, 50.2, 25.1, 128).
    const auto factor = hn::IfThenElse(is_alpha, one, hn::Mul(spread_alpha(v, alpha), scale));
    hn::StoreU(hn::Mul(v, factor), d, dst + i);
  }
  scalar::load_samples(type, src, samples, alpha, dst, i);
}

// Rounds samples already clamped to 0..65535 to the nearest integer (ties to even): adding
// 1.5 * 2^23 leaves the integer in the low mantissa bits, cheaper than a checked conversion.
template <class D>
HWY_INLINE hn::Vec<hn::RebindToSigned<D>> round_clamped(D d, hn::Vec<D> v) {
  // Between 2^23 and 2^24 neighbouring floats are exactly 1 apart, so the addition itself does the
  // rounding, and subtracting the bit patterns leaves the integer. 2.5 gives 12582914.5, which
  // rounds to the even 12582914 and yields 2; 3.5 yields 4. The largest input, 65535, still stays
  // below 2^24. An unclamped value could leave that range and give a meaningless result.
  const hn::RebindToSigned<D> di;
  const auto magic = hn::Set(d, 12582912.0f);
  return hn::Sub(hn::BitCast(di, hn::Add(v, magic)), hn::BitCast(di, magic));
}

// Writes one full vector of samples at sample index i. Integer types are clamped before rounding
// because round_clamped depends on the range; F32 lanes are written unchanged, so any limit on
// float alpha has to be applied by the caller.
template <class D>
HWY_INLINE void store_vector(D d, SampleType type, hn::Vec<D> v, std::uint8_t* dst, std::size_t i) {
  switch (type) {
    case SampleType::U8: {
      const hn::Rebind<std::uint8_t, D> du8;
      v = hn::Min(hn::Max(v, hn::Zero(d)), hn::Set(d, 255.0f));
      hn::StoreU(hn::DemoteTo(du8, round_clamped(d, v)), du8, dst + i);
      return;
    }
    case SampleType::U16: {
      const hn::Rebind<std::uint16_t, D> du16;
      v = hn::Min(hn::Max(v, hn::Zero(d)), hn::Set(d, 65535.0f));
      hn::StoreU(hn::DemoteTo(du16, round_clamped(d, v)), du16, reinterpret_cast<std::uint16_t*>(dst) + i);
      return;
    }
    case SampleType::F32:
      break;
  }
  hn::StoreU(v, d, reinterpret_cast<float*>(dst) + i);
}

// Undoes the alpha weighting of LoadSamples: colour is multiplied by the alpha maximum and divided
// by the pixel's own alpha, so 100.4 with alpha 128 returns to 100.4 * 255 / 128 = 200. The
// leftover samples go to the scalar loop, which applies the same threshold.
void StoreSamples(SampleType type, const float* src, std::size_t samples, AlphaLayout alpha,
                  std::uint8_t* dst) {
  const DF d;
  const std::size_t n = hn::Lanes(d);
  std::size_t i = 0;
  if (alpha == AlphaLayout::None) {
    for (; i + n <= samples; i += n) store_vector(d, type, hn::LoadU(d, src + i), dst, i);
    return scalar::store_samples(type, src, samples, alpha, dst, i);
  }
  const float amax = scalar::alpha_max(type);
  const float threshold = scalar::visible_alpha(type);
  const bool is_float = type == SampleType::F32;
  const auto is_alpha = alpha_lanes(d, alpha);
  const auto vmax = hn::Set(d, amax);
  const auto vthreshold = hn::Set(d, threshold);
  const auto two = hn::Set(d, 2.0f);
  for (; i + n <= samples; i += n) {
    const auto v = hn::LoadU(d, src + i);
    const auto a = spread_alpha(v, alpha);
    const auto visible = hn::Gt(a, vthreshold);
    // 1 / alpha from the fast estimate and one Newton step (about 23 bits), instead of a
    // division per lane.
    auto inverse = hn::ApproximateReciprocal(a);
    // One Newton step, inverse * (2 - a * inverse), roughly doubles the number of correct bits in
    // the estimate. For a = 0 the result is unusable, but those lanes fail the visibility test and
    // are replaced by zero below.
    inverse = hn::Mul(inverse, hn::NegMulAdd(a, inverse, two));
    const auto colour = hn::IfThenElseZero(visible, hn::Mul(hn::Mul(v, vmax), inverse));
    auto stored_alpha = v;
    // Only float alpha needs a clamp here, since store_vector limits the integer types itself but
    // passes floats through. Colour is left alone, so float colour above 1 survives.
    if (is_float) stored_alpha = hn::Min(hn::Max(v, hn::Zero(d)), vmax);
    store_vector(d, type, hn::IfThenElse(is_alpha, stored_alpha, colour), dst, i);
  }
  scalar::store_samples(type, src, samples, alpha, dst, i);
}

// Three channels: one pixel per 128-bit vector, four taps in flight.
template <std::uint32_t kChannels>
void horizontal_pixels(const float* src, const std::uint32_t* start, const std::uint32_t* count,
                       const float* weights, std::size_t stride, std::uint32_t out_pixels, float* dst) {
  // The vector is fixed at four lanes on every target. A load takes one pixel plus the first
  // channel of the next, and that extra lane is discarded later. At the last pixel of a row the
  // load reaches one float beyond it, so the source needs slack too.
  const hn::FixedTag<float, 4> d;
  for (std::uint32_t i = 0; i < out_pixels; ++i) {
    const float* w = weights + i * stride;
    const float* s = src + static_cast<std::size_t>(start[i]) * kChannels;
    const std::uint32_t taps = count[i];
    auto a0 = hn::Zero(d), a1 = hn::Zero(d), a2 = hn::Zero(d), a3 = hn::Zero(d);
    std::uint32_t k = 0;
    // Four separate sums let the multiply-adds overlap instead of each waiting for the one before.
    // With 6 taps, one round covers taps 0 to 3 and the single-tap loop adds taps 4 and 5 to a0.
    for (; k + 4 <= taps; k += 4) {
      a0 = hn::MulAdd(hn::Set(d, w[k]), hn::LoadU(d, s + k * kChannels), a0);
      a1 = hn::MulAdd(hn::Set(d, w[k + 1]), hn::LoadU(d, s + (k + 1) * kChannels), a1);
      a2 = hn::MulAdd(hn::Set(d, w[k + 2]), hn::LoadU(d, s + (k + 2) * kChannels), a2);
      a3 = hn::MulAdd(hn::Set(d, w[k + 3]), hn::LoadU(d, s + (k + 3) * kChannels), a3);
    }
    for (; k < taps; ++k) a0 = hn::MulAdd(hn::Set(d, w[k]), hn::LoadU(d, s + k * kChannels), a0);
    // With three channels the fourth lane spills into the next pixel, which is written next
    // (or into the row's slack).
    hn::StoreU(hn::Add(hn::Add(a0, a1), hn::Add(a2, a3)), d, dst + static_cast<std::size_t>(i) * kChannels);
  }
}

// The sum of a vector's 128-bit blocks: per channel of a four-channel pixel.
template <class D>
HWY_INLINE auto sum_of_blocks(D d, hn::Vec<D> v) {
  // Each level adds the upper half onto the lower half, so 16 lanes become 8 and then 4. Whole
  // blocks are added, so channel c stays in lane c. The choice is made at compile time because
  // every level has a different vector type.
  if constexpr (hn::MaxLanes(D()) > 4) {
    const hn::Half<D> dh;
    return sum_of_blocks(dh, hn::Add(hn::LowerHalf(dh, v), hn::UpperHalf(dh, v)));
  } else {
    (void)d;
    return v;
  }
}

// One, two and four channels: a dot product over the window with the weights expanded per
// channel, a whole vector of taps at a time.
template <std::uint32_t kChannels>
void horizontal_samples(const float* src, const std::uint32_t* start, const std::uint32_t* count,
                        const float* weights, std::size_t stride, std::uint32_t out_pixels, float* dst) {
  const DF d;
  const std::size_t n = hn::Lanes(d);
  const auto second = alpha_lanes(d, AlphaLayout::GreyAlpha);
  for (std::uint32_t i = 0; i < out_pixels; ++i) {
    const float* w = weights + i * stride;
    const float* s = src + static_cast<std::size_t>(start[i]) * kChannels;
    // Counted in floats, not taps: with the weights repeated per channel, w[j] belongs to s[j] for
    // every j, and no shuffling is needed inside the loops.
    const std::size_t len = static_cast<std::size_t>(count[i]) * kChannels;
    auto a0 = hn::Zero(d), a1 = hn::Zero(d);
    std::size_t j = 0;
    // Two sums run side by side while two vectors still fit in the window. With 8 lanes and 6 taps
    // of 4 channels, len is 24: one round covers floats 0 to 15 and the next loop takes 16 to 23.
    // With 6 taps of 1 channel this loop is skipped, and a single vector covers the window plus
    // two zero weights.
    for (; j + 2 * n <= len; j += 2 * n) {
      a0 = hn::MulAdd(hn::LoadU(d, w + j), hn::LoadU(d, s + j), a0);
      a1 = hn::MulAdd(hn::LoadU(d, w + j + n), hn::LoadU(d, s + j + n), a1);
    }
    // The weights past the window are zero, so a whole last vector is safe.
    for (; j < len; j += n) a0 = hn::MulAdd(hn::LoadU(d, w + j), hn::LoadU(d, s + j), a0);
    const auto acc = hn::Add(a0, a1);
    if constexpr (kChannels == 1) {
      dst[i] = hn::GetLane(hn::SumOfLanes(d, acc));
    } else if constexpr (kChannels == 2) {
      // Lanes alternate between the two channels, so clearing the odd ones before the sum leaves
      // the first channel, and keeping only those leaves the second.
      dst[2 * i] = hn::GetLane(hn::SumOfLanes(d, hn::IfThenZeroElse(second, acc)));
      dst[2 * i + 1] = hn::GetLane(hn::SumOfLanes(d, hn::IfThenElseZero(second, acc)));
    } else {
      const hn::FixedTag<float, 4> d4;
      // Whatever the vector width, the blocks fold down to one RGBA pixel, which is stored whole
      // without spilling into its neighbour.
      hn::StoreU(sum_of_blocks(d, acc), d4, dst + 4 * static_cast<std::size_t>(i));
    }
  }
}

// The channel count also decides the weight layout: 1, 2 and 4 need weights expanded to the stride
// from expanded_stride, and 3 needs them as planned. Mixing the two gives wrong sums without any
// error.
void HorizontalPass(const float* src, std::uint32_t channels, const std::uint32_t* start,
                    const std::uint32_t* count, const float* weights, std::size_t stride,
                    std::uint32_t out_pixels, float* dst) {
  switch (channels) {
    case 1: return horizontal_samples<1>(src, start, count, weights, stride, out_pixels, dst);
    case 2: return horizontal_samples<2>(src, start, count, weights, stride, out_pixels, dst);
    case 3: return horizontal_pixels<3>(src, start, count, weights, stride, out_pixels, dst);
    default: return horizontal_samples<4>(src, start, count, weights, stride, out_pixels, dst);
  }
}

void VerticalPass(const float* const* rows, const float* weights, std::uint32_t taps, std::size_t samples,
                  float* dst, bool accumulate) {
  const DF d;
  const std::size_t n = hn::Lanes(d);
  // Each step handles four vectors, and there is no scalar tail. With 16 lanes, 100 samples run as
  // two steps of 64 and touch 128 floats. Every source row and dst must therefore have the padding
  // behind it; the overrun stays under 64 floats at that width.
  for (std::size_t x = 0; x < samples; x += 4 * n) {
    auto a0 = hn::Zero(d), a1 = hn::Zero(d), a2 = hn::Zero(d), a3 = hn::Zero(d);
    // Starting from the stored values lets a long window be summed over several calls: the first
    // without accumulate, the later ones with it. The slack after dst is read as well in this
    // case.
    if (accumulate) {
      a0 = hn::LoadU(d, dst + x);
      a1 = hn::LoadU(d, dst + x + n);
      a2 = hn::LoadU(d, dst + x + 2 * n);
      a3 = hn::LoadU(d, dst + x + 3 * n);
    }
    for (std::uint32_t k = 0; k < taps; ++k) {
      const auto w = hn::Set(d, weights[k]);
      const float* r = rows[k] + x;
      a0 = hn::MulAdd(w, hn::LoadU(d, r), a0);
      a1 = hn::MulAdd(w, hn::LoadU(d, r + n), a1);
      a2 = hn::MulAdd(w, hn::LoadU(d, r + 2 * n), a2);
      a3 = hn::MulAdd(w, hn::LoadU(d, r + 3 * n), a3);
    }
    hn::StoreU(a0, d, dst + x);
    hn::StoreU(a1, d, dst + x + n);
    hn::StoreU(a2, d, dst + x + 2 * n);
    hn::StoreU(a3, d, dst + x + 3 * n);
  }
}


// Holds eight sums so that each loaded source vector feeds both outputs. For windows over rows 3
// to 6 and 4 to 7, the caller passes rows 3 to 7 with taps = 5, a zero last in weights_a and a
// zero first in weights_b. Both outputs are overwritten, and all buffers need the same slack as in
// VerticalPass.
void VerticalPassPair(const float* const* rows, const float* weights_a, const float* weights_b,
                      std::uint32_t taps, std::size_t samples, float* dst_a, float* dst_b) {
  const DF d;
  const std::size_t n = hn::Lanes(d);
  for (std::size_t x = 0; x < samples; x += 4 * n) {
    auto a0 = hn::Zero(d), a1 = hn::Zero(d), a2 = hn::Zero(d), a3 = hn::Zero(d);
    auto b0 = hn::Zero(d), b1 = hn::Zero(d), b2 = hn::Zero(d), b3 = hn::Zero(d);
    for (std::uint32_t k = 0; k < taps; ++k) {
      const auto wa = hn::Set(d, weights_a[k]);
      const auto wb = hn::Set(d, weights_b[k]);
      const float* r = rows[k] + x;
      const auto v0 = hn::LoadU(d, r);
      const auto v1 = hn::LoadU(d, r + n);
      const auto v2 = hn::LoadU(d, r + 2 * n);
      const auto v3 = hn::LoadU(d, r + 3 * n);
      a0 = hn::MulAdd(wa, v0, a0);
      a1 = hn::MulAdd(wa, v1, a1);
      a2 = hn::MulAdd(wa, v2, a2);
      a3 = hn::MulAdd(wa, v3, a3);
      b0 = hn::MulAdd(wb, v0, b0);
      b1 = hn::MulAdd(wb, v1, b1);
      b2 = hn::MulAdd(wb, v2, b2);
      b3 = hn::MulAdd(wb, v3, b3);
    }
    hn::StoreU(a0, d, dst_a + x);
    hn::StoreU(a1, d, dst_a + x + n);
    hn::StoreU(a2, d, dst_a + x + 2 * n);
    hn::StoreU(a3, d, dst_a + x + 3 * n);
    hn::StoreU(b0, d, dst_b + x);
    hn::StoreU(b1, d, dst_b + x + n);
    hn::StoreU(b2, d, dst_b + x + 2 * n);
    hn::StoreU(b3, d, dst_b + x + 3 * n);
  }
}

#endif  // HWY_TARGET == HWY_SCALAR

}  // namespace HWY_NAMESPACE
}  // namespace korvane::pixels::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace korvane::pixels::kernels {

// Builds a table with one entry per compiled target, so each of these names must exist with the
// same signature in both branches above, the single-lane one included.
HWY_EXPORT(LoadSamples);
HWY_EXPORT(StoreSamples);
HWY_EXPORT(HorizontalPass);
HWY_EXPORT(VerticalPass);
HWY_EXPORT(VerticalPassPair);

// This wrapper and the ones below are the only entry points outside the per-target namespaces. The
// dispatch looks up the running processor's entry in the exported table and calls it.
void load_samples(SampleType type, const std::uint8_t* src, std::size_t samples, AlphaLayout alpha,
                  float* dst) {
  HWY_DYNAMIC_DISPATCH(LoadSamples)(type, src, samples, alpha, dst);
}

void store_samples(SampleType type, const float* src, std::size_t samples, AlphaLayout alpha,
                   std::uint8_t* dst) {
  HWY_DYNAMIC_DISPATCH(StoreSamples)(type, src, samples, alpha, dst);
}

void horizontal_pass(const float* src, std::uint32_t channels, const std::uint32_t* start,
                     const std::uint32_t* count, const float* weights, std::size_t stride,
                     std::uint32_t out_pixels, float* dst) {
  HWY_DYNAMIC_DISPATCH(HorizontalPass)(src, channels, start, count, weights, stride, out_pixels, dst);
}

// Rounds the expanded window up to a multiple of 16, so the last whole vector of weights stays
// inside its own output's entry. Six taps of 4 channels are 24 floats: (24 + 15) / 16 * 16 = 32,
// leaving 8 to be zero-filled. Three channels broadcast one weight over the pixel and need neither
// repeats nor padding.
std::size_t expanded_stride(std::uint32_t channels, std::uint32_t max_taps) {
  if (channels == 3) return max_taps;
  // Sixteen floats: the widest vector of any target.
  return (static_cast<std::size_t>(max_taps) * channels + 15) / 16 * 16;
}

void vertical_pass(const float* const* rows, const float* weights, std::uint32_t taps,
                   std::size_t samples, float* dst, bool accumulate) {
  HWY_DYNAMIC_DISPATCH(VerticalPass)(rows, weights, taps, samples, dst, accumulate);
}

void vertical_pass_pair(const float* const* rows, const float* weights_a, const float* weights_b,
                        std::uint32_t taps, std::size_t samples, float* dst_a, float* dst_b) {
  HWY_DYNAMIC_DISPATCH(VerticalPassPair)(rows, weights_a, weights_b, taps, samples, dst_a, dst_b);
}

}  // namespace korvane::pixels::kernels
#endif
