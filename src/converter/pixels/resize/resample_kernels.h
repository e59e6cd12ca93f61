#pragma once

#include <cstddef>
#include <cstdint>

#include "converter/picture/picture.h"

// The inner loops of the resampler, compiled for every SIMD instruction set the build knows
// and picked for the processor at run time. All of them work on rows of 32-bit floats;
// buffers they read or write with whole vectors carry kRowPadding floats of slack.
namespace korvane::pixels::kernels {

// Floats of slack after every working row: whole vectors may run past the end of a row.
inline constexpr std::size_t kRowPadding = 64;

// Where the alpha samples sit: none, every second sample (grey + alpha) or every fourth.
enum class AlphaLayout : std::uint8_t { None = 0, GreyAlpha = 2, Rgba = 4 };

// Converts `samples` samples to float; with alpha, colour is multiplied by alpha (alpha
// scaled to 0..1) so that transparent pixels carry no colour.
void load_samples(SampleType type, const std::uint8_t* src, std::size_t samples, AlphaLayout alpha,
                  float* dst);

// The reverse: colour divided by alpha (0 where the stored alpha is 0), then rounded and
// clamped to the sample type. Float alpha is clamped to 0..1; float colour is not.
void store_samples(SampleType type, const float* src, std::size_t samples, AlphaLayout alpha,
                   std::uint8_t* dst);

// One row along x: dst pixel i = sum over k < count[i] of weights[i * stride + k] *
// src pixel (start[i] + k), for `channels` interleaved channels (1 to 4). For one, two and
// four channels the weights are expanded instead (see expanded_stride).
void horizontal_pass(const float* src, std::uint32_t channels, const std::uint32_t* start,
                     const std::uint32_t* count, const float* weights, std::size_t stride,
                     std::uint32_t out_pixels, float* dst);

// For one, two and four channels: each weight repeated once per channel, each output's
// weights padded with zeros to a whole number of vectors. Returns the new stride (for three
// channels, the planned one).
std::size_t expanded_stride(std::uint32_t channels, std::uint32_t max_taps);

// Along y: dst[x] = sum over k < taps of weights[k] * rows[k][x], for x < samples (rounded
// up to whole vectors). With accumulate, the sum is added to dst instead.
void vertical_pass(const float* const* rows, const float* weights, std::uint32_t taps,
                   std::size_t samples, float* dst, bool accumulate);

// Two neighbouring output rows from one set of source rows (their windows merged, each row's
// weights zero outside its own window): every source row is read once for both.
void vertical_pass_pair(const float* const* rows, const float* weights_a, const float* weights_b,
                        std::uint32_t taps, std::size_t samples, float* dst_a, float* dst_b);

}  // namespace korvane::pixels::kernels
