/*
 * Converts samples to floats and back and computes the weighted sums of the resampler one value at
 * a time. The load step weights colour by alpha, the two passes sum the weighted values, and the
 * store step divides alpha out again before rounding and clamping. The vector kernels also call
 * the load and store loops to finish the samples that do not fill a vector, passing the index
 * where they stopped. Both sides take the alpha maximum and the visibility threshold from here, so
 * a change to either affects every target.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "converter/pixels/resize/resample_kernels.h"

// Plain loops with the same results as the vector kernels, for processors without any SIMD
// target (the build's fallback target).
namespace korvane::pixels::kernels::scalar {

inline float alpha_max(SampleType type) {
  return type == SampleType::U8 ? 255.0f : (type == SampleType::U16 ? 65535.0f : 1.0f);
}

// The index counts samples, not bytes. Values keep their stored range, so a U16 sample of 65535
// loads as 65535.0.
inline float load_one(SampleType type, const std::uint8_t* src, std::size_t i) {
  switch (type) {
    case SampleType::U8: return src[i];
    case SampleType::U16: return reinterpret_cast<const std::uint16_t*>(src)[i];
    case SampleType::F32: break;
  }
  return reinterpret_cast<const float*>(src)[i];
}

inline void store_one(SampleType type, float v, std::uint8_t* dst, std::size_t i) {
  switch (type) {
    case SampleType::U8:
      // The clamp must come before the cast, because converting an out-of-range float to an
      // unsigned integer is undefined. With the default rounding mode, ties go to the even number
      // (2.5 becomes 2), as in the vector kernels.
      v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
      dst[i] = static_cast<std::uint8_t>(std::nearbyint(v));
      return;
    case SampleType::U16:
      v = v < 0.0f ? 0.0f : (v > 65535.0f ? 65535.0f : v);
      reinterpret_cast<std::uint16_t*>(dst)[i] = static_cast<std::uint16_t>(std::nearbyint(v));
      return;
    case SampleType::F32:
      break;
  }
  reinterpret_cast<float*>(dst)[i] = v;
}

// Alpha at or below this is stored as 0 (0.5 rounds to even): such pixels get no colour.
inline float visible_alpha(SampleType type) { return type == SampleType::F32 ? 0.0f : 0.5f; }

// Loads from sample `i` on; with alpha, `i` must start a pixel.
inline void load_samples(SampleType type, const std::uint8_t* src, std::size_t samples, AlphaLayout alpha,
                         float* dst, std::size_t i = 0) {
  if (alpha == AlphaLayout::None) {
    for (; i < samples; ++i) dst[i] = load_one(type, src, i);
    return;
  }
  const float inv_max = 1.0f / alpha_max(type);
  const auto step = static_cast<std::size_t>(alpha);
  // Steps by whole pixels and leaves an incomplete last one unwritten: 10 samples of RGBA convert
  // two pixels and do not touch samples 8 and 9.
  for (; i + step <= samples; i += step) {
    const float a = load_one(type, src, i + step - 1);
    for (std::size_t c = 0; c + 1 < step; ++c) dst[i + c] = load_one(type, src, i + c) * (a * inv_max);
    dst[i + step - 1] = a;
  }
}

inline void store_samples(SampleType type, const float* src, std::size_t samples, AlphaLayout alpha,
                          std::uint8_t* dst, std::size_t i = 0) {
  if (alpha == AlphaLayout::None) {
    for (; i < samples; ++i) store_one(type, src[i], dst, i);
    return;
  }
  const float amax = alpha_max(type);
  const float threshold = visible_alpha(type);
  const bool is_float = type == SampleType::F32;
  const auto step = static_cast<std::size_t>(alpha);
  for (; i + step <= samples; i += step) {
    const float a = src[i + step - 1];
    // Testing alpha first also keeps the division below away from zero. A U8 alpha of 0.4 would be
    // stored as 0, so its colour is written as 0 too.
    const bool visible = a > threshold;
    for (std::size_t c = 0; c + 1 < step; ++c) store_one(type, visible ? src[i + c] * amax / a : 0.0f, dst, i + c);
    // store_one limits integer samples but not floats, so only float alpha is clamped here.
    store_one(type, is_float ? (a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a)) : a, dst, i + step - 1);
  }
}

// Weights as planned (not expanded) for every channel count.
inline void horizontal_pass(const float* src, std::uint32_t channels, const std::uint32_t* start,
                            const std::uint32_t* count, const float* weights, std::size_t stride,
                            std::uint32_t out_pixels, float* dst) {
  for (std::uint32_t i = 0; i < out_pixels; ++i) {
    const float* w = weights + i * stride;
    // The start is a pixel index, hence the multiplication: start 5 with three channels begins at
    // float 15.
    const float* s = src + static_cast<std::size_t>(start[i]) * channels;
    for (std::uint32_t c = 0; c < channels; ++c) {
      float acc = 0.0f;
      for (std::uint32_t k = 0; k < count[i]; ++k) acc += w[k] * s[k * channels + c];
      dst[static_cast<std::size_t>(i) * channels + c] = acc;
    }
  }
}

// Touches exactly `samples` floats, so unlike the vector version it needs no slack.
inline void vertical_pass(const float* const* rows, const float* weights, std::uint32_t taps,
                          std::size_t samples, float* dst, bool accumulate) {
  for (std::size_t x = 0; x < samples; ++x) {
    float acc = accumulate ? dst[x] : 0.0f;
    for (std::uint32_t k = 0; k < taps; ++k) acc += weights[k] * rows[k][x];
    dst[x] = acc;
  }
}

}  // namespace korvane::pixels::kernels::scalar
