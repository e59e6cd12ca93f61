// Compiled once per SIMD target through Highway's foreach_target; the functions at the end
// pick the best compiled target for the running processor.
//
// Every filter predicts a byte from raw bytes only (left, above, upper left), so a whole
// vector of residuals comes from four unaligned loads. Choosing a row's filter needs the five
// sums; the chosen filter is then applied once more to write the row.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "converter/encode/png_row_filters.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "converter/encode/png_row_filters.h"

HWY_BEFORE_NAMESPACE();
namespace korvane::png_filter_kernels {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<std::uint8_t>;
using V = hn::Vec<D>;

// x <= y, unsigned.
HWY_INLINE auto NotAbove(D d, V x, V y) { return hn::Eq(hn::SaturatedSub(x, y), hn::Zero(d)); }

HWY_INLINE V AbsDiff(V x, V y) { return hn::Or(hn::SaturatedSub(x, y), hn::SaturatedSub(y, x)); }

// (a + b) / 2 rounded down, without widening.
HWY_INLINE V FloorAverage(D d, V a, V b) {
  return hn::Sub(hn::AverageRound(a, b), hn::And(hn::Xor(a, b), hn::Set(d, 1)));
}

// The Paeth predictor of a (left), b (above) and c (upper left), as PNG defines it with its
// wider arithmetic: pa = |b - c|, pb = |a - c|, pc = |(b - c) + (a - c)|; a when pa is the
// smallest, then b, then c. pc is pa + pb when both differences have the same sign, else
// |pa - pb|; saturating the sum at 255 changes none of the comparisons, as pa and pb are at
// most 255 themselves.
HWY_INLINE V Paeth(D d, V a, V b, V c) {
  const V pa = AbsDiff(b, c);
  const V pb = AbsDiff(a, c);
  const auto opposite = hn::Xor(NotAbove(d, c, b), NotAbove(d, c, a));
  const V pc = hn::IfThenElse(opposite, AbsDiff(pa, pb), hn::SaturatedAdd(pa, pb));
  const auto take_a = hn::And(NotAbove(d, pa, pb), NotAbove(d, pa, pc));
  return hn::IfThenElse(take_a, a, hn::IfThenElse(NotAbove(d, pb, pc), b, c));
}

// A byte taken as signed, by its distance from 0: min(v, 256 - v).
HWY_INLINE V Magnitude(D d, V v) { return hn::Min(v, hn::Sub(hn::Zero(d), v)); }

struct Loaded {
  V x, a, b, c;
};

HWY_INLINE Loaded Load(D d, const std::uint8_t* row, const std::uint8_t* prior, std::size_t i, std::size_t bpp) {
  return {hn::LoadU(d, row + i), hn::LoadU(d, row + i - bpp), hn::LoadU(d, prior + i), hn::LoadU(d, prior + i - bpp)};
}

HWY_INLINE V Residual(D d, PngFilter filter, const Loaded& p) {
  switch (filter) {
    case kPngNone: return p.x;
    case kPngSub: return hn::Sub(p.x, p.a);
    case kPngUp: return hn::Sub(p.x, p.b);
    case kPngAverage: return hn::Sub(p.x, FloorAverage(d, p.a, p.b));
    case kPngPaeth: return hn::Sub(p.x, Paeth(d, p.a, p.b, p.c));
  }
  return p.x;
}

void FilterSums(const std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t bpp,
                std::uint64_t* sums) {
  const D d;
  const std::size_t n = hn::Lanes(d);
  using V64 = decltype(hn::SumsOf8(hn::Zero(d)));
  const hn::DFromV<V64> d64;
  V64 none = hn::Zero(d64), sub = none, up = none, average = none, paeth = none;
  const auto add = [&](const Loaded& p, auto keep) {
    none = hn::Add(none, hn::SumsOf8(Magnitude(d, keep(p.x))));
    sub = hn::Add(sub, hn::SumsOf8(Magnitude(d, keep(Residual(d, kPngSub, p)))));
    up = hn::Add(up, hn::SumsOf8(Magnitude(d, keep(Residual(d, kPngUp, p)))));
    average = hn::Add(average, hn::SumsOf8(Magnitude(d, keep(Residual(d, kPngAverage, p)))));
    paeth = hn::Add(paeth, hn::SumsOf8(Magnitude(d, keep(Residual(d, kPngPaeth, p)))));
  };
  std::size_t i = 0;
  for (; i + n <= length; i += n) add(Load(d, row, prior, i, bpp), [](V v) { return v; });
  if (i < length) {
    // The bytes past the row end count for nothing.
    const auto inside = hn::FirstN(d, length - i);
    add(Load(d, row, prior, i, bpp), [&](V v) { return hn::IfThenElseZero(inside, v); });
  }
  const V64 totals[5] = {none, sub, up, average, paeth};
  HWY_ALIGN std::uint64_t lanes[HWY_MAX_BYTES / sizeof(std::uint64_t)];
  for (int f = 0; f < 5; ++f) {
    hn::Store(totals[f], d64, lanes);
    std::uint64_t sum = 0;
    for (std::size_t l = 0; l < hn::Lanes(d64); ++l) sum += lanes[l];
    sums[f] = sum;
  }
}

template <PngFilter kFilter>
void FilterRowWith(const std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t bpp,
                   std::uint8_t* out) {
  const D d;
  const std::size_t n = hn::Lanes(d);
  for (std::size_t i = 0; i < length; i += n) hn::StoreU(Residual(d, kFilter, Load(d, row, prior, i, bpp)), d, out + i);
}

void FilterRow(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prior, std::size_t length,
               std::size_t bpp, std::uint8_t* out) {
  switch (filter) {
    case kPngNone: return FilterRowWith<kPngNone>(row, prior, length, bpp, out);
    case kPngSub: return FilterRowWith<kPngSub>(row, prior, length, bpp, out);
    case kPngUp: return FilterRowWith<kPngUp>(row, prior, length, bpp, out);
    case kPngAverage: return FilterRowWith<kPngAverage>(row, prior, length, bpp, out);
    case kPngPaeth: return FilterRowWith<kPngPaeth>(row, prior, length, bpp, out);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace korvane::png_filter_kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace korvane {
namespace png_filter_kernels {
HWY_EXPORT(FilterSums);
HWY_EXPORT(FilterRow);
}  // namespace png_filter_kernels

std::array<std::uint64_t, 5> png_filter_sums(const std::uint8_t* row, const std::uint8_t* prior, std::size_t length,
                                             std::size_t bpp) {
  std::array<std::uint64_t, 5> sums{};
  HWY_DYNAMIC_DISPATCH(png_filter_kernels::FilterSums)(row, prior, length, bpp, sums.data());
  return sums;
}

void png_filter_row(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prior, std::size_t length,
                    std::size_t bpp, std::uint8_t* out) {
  HWY_DYNAMIC_DISPATCH(png_filter_kernels::FilterRow)(filter, row, prior, length, bpp, out);
}

}  // namespace korvane
#endif  // HWY_ONCE
