// Compiled once per SIMD target through Highway's foreach_target; the functions at the end
// pick the best compiled target for the running processor.
#undef HWY_TARGET_INCLUDE
// foreach_target includes this path again for each SIMD target, so it must name this very file.
// Code outside the target namespace therefore needs its own once-only guard, as the scalar loops
// and the dispatchers have.
#define HWY_TARGET_INCLUDE "converter/decode/avif/yuv_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>

#include "converter/decode/avif/yuv_rows.h"

#ifndef KORVANE_YUV_ROWS_SCALAR_ONCE
#define KORVANE_YUV_ROWS_SCALAR_ONCE
namespace korvane::yuv_rows::scalar {

// The plain loops: the whole work of the one-lane target and the tails of the others.
template <typename In>
inline void weigh(const In* a, const In* b, std::int32_t wa, std::int32_t wb, std::int32_t* out, std::size_t from,
                  std::size_t n) {
  // `from` lets a vector loop hand over at the index where it stopped; everything below it is
  // already written.
  for (std::size_t i = from; i < n; ++i) out[i] = wa * a[i] + wb * b[i];
}

// Reads in[from - 1] and in[n], so a start at 0 needs the padding sample before the row. The
// weights add up to 4: a sample of 40 between 20 and 60 gives 140 and 180, which are 35 and 45 in
// quarters.
inline void double_row(const std::int32_t* in, std::int32_t* out, std::size_t from, std::size_t n) {
  for (std::size_t i = from; i < n; ++i) {
    out[2 * i] = 3 * in[i] + in[i - 1];
    out[2 * i + 1] = 3 * in[i] + in[i + 1];
  }
}

// The chroma rows carry four extra fractional bits, and their coefficients are scaled down to
// match, so all three products share one fixed-point scale. Alpha skips the matrix and the clamp
// and is only shifted to the output position.
template <typename T>
inline void rgba(const T* y, const std::int32_t* u16, const std::int32_t* v16, const T* alpha, T* out,
                 std::size_t from, std::size_t width, const RowCoefficients& c) {
  for (std::size_t x = from; x < width; ++x) {
    const std::int32_t yy = std::int32_t{y[x]} - c.offY;
    const std::int32_t uu = u16[x] - c.offC16;
    const std::int32_t vv = v16[x] - c.offC16;
    T* px = out + 4 * x;
    for (int ch = 0; ch < 3; ++ch) {
      // The sum may be negative, and the arithmetic right shift keeps its sign, so the clamp turns
      // it into 0. Clamping must come before the shift by `outShift`, because `max` is in units of
      // the source depth.
      const std::int32_t v = (c.m[ch][0] * yy + c.m[ch][1] * uu + c.m[ch][2] * vv + c.round) >> c.shift;
      px[ch] = static_cast<T>(std::clamp(v, 0, c.max) << c.outShift);
    }
    px[3] = static_cast<T>(std::int32_t{alpha[x]} << c.outShift);
  }
}

}  // namespace korvane::yuv_rows::scalar
#endif

// Applies the current target's instruction set to the functions that follow, up to the matching
// HWY_AFTER_NAMESPACE.
HWY_BEFORE_NAMESPACE();
namespace korvane::yuv_rows {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR

// On the one-lane target the plain loops start at 0 and do the whole row. These five functions
// keep the names and signatures of the vector versions, because the export tables refer to both
// alike.
void WeighRowsU8(const std::uint8_t* a, const std::uint8_t* b, std::int32_t wa, std::int32_t wb, std::int32_t* out,
                 std::size_t n) {
  scalar::weigh(a, b, wa, wb, out, 0, n);
}
void WeighRowsU16(const std::uint16_t* a, const std::uint16_t* b, std::int32_t wa, std::int32_t wb,
                  std::int32_t* out, std::size_t n) {
  scalar::weigh(a, b, wa, wb, out, 0, n);
}
void DoubleRow(const std::int32_t* in, std::int32_t* out, std::size_t n) { scalar::double_row(in, out, 0, n); }
void RgbaRowU8(const std::uint8_t* y, const std::int32_t* u16, const std::int32_t* v16, const std::uint8_t* alpha,
               std::uint8_t* out, std::size_t width, const RowCoefficients& c) {
  scalar::rgba(y, u16, v16, alpha, out, 0, width, c);
}
void RgbaRowU16(const std::uint16_t* y, const std::int32_t* u16, const std::int32_t* v16, const std::uint16_t* alpha,
                std::uint16_t* out, std::size_t width, const RowCoefficients& c) {
  scalar::rgba(y, u16, v16, alpha, out, 0, width, c);
}

#else

using DI = hn::ScalableTag<std::int32_t>;

// Shared by both sample widths. Samples widen to 32 bits before the multiplication, and since all
// arithmetic is integer, the vector part and the scalar tail give the same values. With 8 lanes
// and n = 20, vectors cover 0 to 15 and the tail 16 to 19.
template <typename In>
HWY_INLINE void Weigh(const In* a, const In* b, std::int32_t wa, std::int32_t wb, std::int32_t* out, std::size_t n) {
  const DI di;
  // Same lane count as `di` but with narrow lanes, so a load touches exactly `lanes` samples
  // rather than a full vector of bytes or words.
  const hn::Rebind<In, DI> dn;
  const std::size_t lanes = hn::Lanes(di);
  const auto va = hn::Set(di, wa);
  const auto vb = hn::Set(di, wb);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto x = hn::PromoteTo(di, hn::LoadU(dn, a + i));
    const auto z = hn::PromoteTo(di, hn::LoadU(dn, b + i));
    hn::StoreU(hn::Add(hn::Mul(x, va), hn::Mul(z, vb)), di, out + i);
  }
  scalar::weigh(a, b, wa, wb, out, i, n);
}

void WeighRowsU8(const std::uint8_t* a, const std::uint8_t* b, std::int32_t wa, std::int32_t wb, std::int32_t* out,
                 std::size_t n) {
  Weigh(a, b, wa, wb, out, n);
}
void WeighRowsU16(const std::uint16_t* a, const std::uint16_t* b, std::int32_t wa, std::int32_t wb,
                  std::int32_t* out, std::size_t n) {
  Weigh(a, b, wa, wb, out, n);
}

// The input and output must not overlap, since each step writes twice as many values as it
// consumes and would overrun input still to be read.
void DoubleRow(const std::int32_t* in, std::int32_t* out, std::size_t n) {
  const DI di;
  const std::size_t lanes = hn::Lanes(di);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto centre = hn::LoadU(di, in + i);
    const auto three = hn::Add(hn::Add(centre, centre), centre);
    const auto even = hn::Add(three, hn::LoadU(di, in + i - 1));
    // The last lane read is in[i + lanes], which the loop condition keeps at in[n] or below, so
    // the vector path needs no more padding than the scalar one.
    const auto odd = hn::Add(three, hn::LoadU(di, in + i + 1));
    // Alternates the lanes of `even` and `odd`, filling out[2i] to out[2i + 2·lanes - 1].
    hn::StoreInterleaved2(even, odd, di, out + 2 * i);
  }
  scalar::double_row(in, out, i, n);
}

// R, G and B of one vector of pixels, clamped to 0..max.
template <class V>
HWY_INLINE void Channels(V yy, V uu, V vv, const RowCoefficients& c, V& r, V& g, V& b) {
  const DI di;
  const auto zero = hn::Zero(di);
  const auto max = hn::Set(di, c.max);
  const auto round = hn::Set(di, c.round);
  // Pointers rather than an array of vectors, because on some targets Highway's vector types have
  // no compile-time size and cannot be array elements.
  V* outs[3] = {&r, &g, &b};
  for (int ch = 0; ch < 3; ++ch) {
    // Adding `round` first instead of last does not change the total, so the result equals the
    // scalar one.
    auto sum = hn::Add(hn::Mul(yy, hn::Set(di, c.m[ch][0])), round);
    sum = hn::Add(sum, hn::Mul(uu, hn::Set(di, c.m[ch][1])));
    sum = hn::Add(sum, hn::Mul(vv, hn::Set(di, c.m[ch][2])));
    *outs[ch] = hn::Min(hn::Max(hn::ShiftRightSame(sum, c.shift), zero), max);
  }
}

// The vector loop does not apply `outShift` while the scalar tail does, so the two agree only when
// it is 0, the value `fixed_coefficients` sets for depth 8.
void RgbaRowU8(const std::uint8_t* y, const std::int32_t* u16, const std::int32_t* v16, const std::uint8_t* alpha,
               std::uint8_t* out, std::size_t width, const RowCoefficients& c) {
  const DI di;
  const hn::Rebind<std::uint8_t, DI> d8;
  const std::size_t lanes = hn::Lanes(di);
  const auto off_y = hn::Set(di, c.offY);
  const auto off_c = hn::Set(di, c.offC16);
  std::size_t x = 0;
  for (; x + lanes <= width; x += lanes) {
    const auto yy = hn::Sub(hn::PromoteTo(di, hn::LoadU(d8, y + x)), off_y);
    const auto uu = hn::Sub(hn::LoadU(di, u16 + x), off_c);
    const auto vv = hn::Sub(hn::LoadU(di, v16 + x), off_c);
    hn::Vec<DI> r, g, b;
    Channels(yy, uu, vv, c, r, g, b);
    // Each channel was clamped to `max`, at most 255 for 8-bit pictures, so narrowing to bytes
    // loses nothing. The store writes exactly 4·lanes bytes and never passes the end of the row.
    hn::StoreInterleaved4(hn::DemoteTo(d8, r), hn::DemoteTo(d8, g), hn::DemoteTo(d8, b), hn::LoadU(d8, alpha + x), d8,
                          out + 4 * x);
  }
  scalar::rgba(y, u16, v16, alpha, out, x, width, c);
}

void RgbaRowU16(const std::uint16_t* y, const std::int32_t* u16, const std::int32_t* v16, const std::uint16_t* alpha,
                std::uint16_t* out, std::size_t width, const RowCoefficients& c) {
  const DI di;
  const hn::Rebind<std::uint16_t, DI> d16;
  const std::size_t lanes = hn::Lanes(di);
  const auto off_y = hn::Set(di, c.offY);
  const auto off_c = hn::Set(di, c.offC16);
  std::size_t x = 0;
  for (; x + lanes <= width; x += lanes) {
    const auto yy = hn::Sub(hn::PromoteTo(di, hn::LoadU(d16, y + x)), off_y);
    const auto uu = hn::Sub(hn::LoadU(di, u16 + x), off_c);
    const auto vv = hn::Sub(hn::LoadU(di, v16 + x), off_c);
    hn::Vec<DI> r, g, b;
    Channels(yy, uu, vv, c, r, g, b);
    // Shifted while still 32 bits wide, then narrowed. At depth 10 the largest value is 1023 << 6
    // = 65472, which fits 16 bits, so the saturation of DemoteTo does not alter it.
    const auto top = [&](hn::Vec<DI> v) { return hn::DemoteTo(d16, hn::ShiftLeftSame(v, c.outShift)); };
    // Alpha is shifted in its own 16-bit lanes; bits pushed past the top are dropped, as the cast
    // in the scalar loop does.
    const auto a = hn::ShiftLeftSame(hn::LoadU(d16, alpha + x), c.outShift);
    hn::StoreInterleaved4(top(r), top(g), top(b), a, d16, out + 4 * x);
  }
  scalar::rgba(y, u16, v16, alpha, out, x, width, c);
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace korvane::yuv_rows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace korvane::yuv_rows {

// Each table holds one function pointer per compiled target. It has to stand in the HWY_ONCE part,
// which is compiled in the last pass, when every target's version has been declared.
HWY_EXPORT(WeighRowsU8);
HWY_EXPORT(WeighRowsU16);
HWY_EXPORT(DoubleRow);
HWY_EXPORT(RgbaRowU8);
HWY_EXPORT(RgbaRowU16);

// The target is looked up on each call, so the cost falls once per row and not once per pixel.
void weigh_rows_u8(const std::uint8_t* a, const std::uint8_t* b, std::int32_t wa, std::int32_t wb, std::int32_t* out,
                   std::size_t n) {
  HWY_DYNAMIC_DISPATCH(WeighRowsU8)(a, b, wa, wb, out, n);
}
void weigh_rows_u16(const std::uint16_t* a, const std::uint16_t* b, std::int32_t wa, std::int32_t wb,
                    std::int32_t* out, std::size_t n) {
  HWY_DYNAMIC_DISPATCH(WeighRowsU16)(a, b, wa, wb, out, n);
}
void double_row(const std::int32_t* in, std::int32_t* out, std::size_t n) { HWY_DYNAMIC_DISPATCH(DoubleRow)(in, out, n); }
void rgba_row_u8(const std::uint8_t* y, const std::int32_t* u16, const std::int32_t* v16, const std::uint8_t* alpha,
                 std::uint8_t* out, std::size_t width, const RowCoefficients& c) {
  HWY_DYNAMIC_DISPATCH(RgbaRowU8)(y, u16, v16, alpha, out, width, c);
}
void rgba_row_u16(const std::uint16_t* y, const std::int32_t* u16, const std::int32_t* v16,
                  const std::uint16_t* alpha, std::uint16_t* out, std::size_t width, const RowCoefficients& c) {
  HWY_DYNAMIC_DISPATCH(RgbaRowU16)(y, u16, v16, alpha, out, width, c);
}

}  // namespace korvane::yuv_rows
#endif
