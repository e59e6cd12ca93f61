#pragma once

// The per-row kernels of the YUV to RGBA conversion, compiled for every SIMD target that
// Highway supports and picked for the running processor.

#include <cstddef>
#include <cstdint>

namespace korvane::yuv_rows {

// out = (m[c][0]·(Y − offY) + m[c][1]·(U16 − offC16) + m[c][2]·(V16 − offC16) + round) >> shift,
// clamped to 0..max, then shifted left by outShift (16-bit output only).
struct RowCoefficients {
  std::int32_t m[3][3];
  std::int32_t offY;
  std::int32_t offC16;
  std::int32_t round;
  std::int32_t max;
  int shift;
  int outShift;
};

// out[i] = wa·a[i] + wb·b[i] for n samples.
void weigh_rows_u8(const std::uint8_t* a, const std::uint8_t* b, std::int32_t wa, std::int32_t wb, std::int32_t* out,
                   std::size_t n);
void weigh_rows_u16(const std::uint16_t* a, const std::uint16_t* b, std::int32_t wa, std::int32_t wb,
                    std::int32_t* out, std::size_t n);

// Doubles a row of n samples: out[2i] = 3·in[i] + in[i − 1], out[2i + 1] = 3·in[i] + in[i + 1].
// in[−1] and in[n] must be readable (the caller repeats the edge samples there).
void double_row(const std::int32_t* in, std::int32_t* out, std::size_t n);

// One row of interleaved RGBA from luma, chroma in sixteenths and alpha.
void rgba_row_u8(const std::uint8_t* y, const std::int32_t* u16, const std::int32_t* v16, const std::uint8_t* alpha,
                 std::uint8_t* out, std::size_t width, const RowCoefficients& c);
void rgba_row_u16(const std::uint16_t* y, const std::int32_t* u16, const std::int32_t* v16,
                  const std::uint16_t* alpha, std::uint16_t* out, std::size_t width, const RowCoefficients& c);

}  // namespace korvane::yuv_rows
