// Compiled once per SIMD target through Highway's foreach_target; rgb8_row_to_ycbcr at the end
// picks the best compiled target for the running processor.
//
// The arithmetic must round exactly like the AVIF library's scalar conversion: every product
// and sum is rounded to single precision on its own (this file is built without fused
// multiply-adds), and the divisions stay divisions.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "converter/encode/rgb8_to_ycbcr.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "converter/encode/rgb8_to_ycbcr.h"

HWY_BEFORE_NAMESPACE();
namespace korvane::ycbcr_kernels {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;

// The widest vector of any target holds this many pixels.
constexpr std::size_t kMaxPixels = HWY_MAX_BYTES / sizeof(float);

template <typename Sample>
struct RowConverter {
  using DU8 = hn::Rebind<std::uint8_t, DF>;
  using DI = hn::Rebind<std::int32_t, DF>;
  using DS = hn::Rebind<Sample, DF>;
  DF df;
  DU8 du8;
  DI di;
  DS ds;

  // BT.601 weights, and the library's own derivations of the others from them.
  const float kr = 0.299f;
  const float kb = 0.114f;
  const float kg = 1.0f - kr - kb;
  const float cb_divisor = 2.0f * (1.0f - kb);
  const float cr_divisor = 2.0f * (1.0f - kr);

  unsigned depth;

  // `count` pixels of `channels` bytes each, count <= Lanes(df).
  void convert(const std::uint8_t* pixels, unsigned channels, Sample* y, Sample* cb, Sample* cr) const {
    hn::Vec<DU8> r8, g8, b8, a8;
    if (channels == 4) {
      hn::LoadInterleaved4(du8, pixels, r8, g8, b8, a8);
    } else {
      hn::LoadInterleaved3(du8, pixels, r8, g8, b8);
    }
    const auto full = hn::Set(df, 255.0f);
    const auto r = hn::Div(hn::ConvertTo(df, hn::PromoteTo(di, r8)), full);
    const auto g = hn::Div(hn::ConvertTo(df, hn::PromoteTo(di, g8)), full);
    const auto b = hn::Div(hn::ConvertTo(df, hn::PromoteTo(di, b8)), full);
    const auto luma = hn::Add(hn::Add(hn::Mul(hn::Set(df, kr), r), hn::Mul(hn::Set(df, kg), g)),
                              hn::Mul(hn::Set(df, kb), b));
    const auto blue_diff = hn::Div(hn::Sub(b, luma), hn::Set(df, cb_divisor));
    const auto red_diff = hn::Div(hn::Sub(r, luma), hn::Set(df, cr_divisor));

    const auto range = hn::Set(df, static_cast<float>((1u << depth) - 1));
    const auto offset = hn::Set(df, static_cast<float>(1u << (depth - 1)));
    const auto half = hn::Set(df, 0.5f);
    // Luma has no offset in full range; adding +0 would change nothing.
    hn::StoreU(quantize(hn::Add(hn::Mul(luma, range), half)), ds, y);
    hn::StoreU(quantize(hn::Add(hn::Add(hn::Mul(blue_diff, range), offset), half)), ds, cb);
    hn::StoreU(quantize(hn::Add(hn::Add(hn::Mul(red_diff, range), offset), half)), ds, cr);
  }

  // Floors (the half was added already), clamps to the depth's range and narrows.
  hn::Vec<DS> quantize(hn::Vec<DF> v) const {
    const auto whole = hn::ConvertTo(di, hn::Floor(v));
    const auto top = hn::Set(di, static_cast<std::int32_t>((1u << depth) - 1));
    return hn::DemoteTo(ds, hn::Min(hn::Max(whole, hn::Zero(di)), top));
  }
};

template <typename Sample>
void convert_row(const std::uint8_t* pixels, unsigned channels, std::uint32_t width, unsigned depth, Sample* y,
                 Sample* cb, Sample* cr) {
  const RowConverter<Sample> converter{.depth = depth};
  const std::size_t n = hn::Lanes(converter.df);
  std::size_t x = 0;
  for (; x + n <= width; x += n) {
    converter.convert(pixels + x * channels, channels, y + x, cb + x, cr + x);
  }
  if (x == width) return;
  // The last partial vector goes through a padded copy, so every pixel takes the same path.
  const std::size_t rest = width - x;
  std::array<std::uint8_t, kMaxPixels * 4> in{};
  std::array<Sample, kMaxPixels> out_y{}, out_cb{}, out_cr{};
  std::memcpy(in.data(), pixels + x * channels, rest * channels);
  converter.convert(in.data(), channels, out_y.data(), out_cb.data(), out_cr.data());
  std::copy_n(out_y.begin(), rest, y + x);
  std::copy_n(out_cb.begin(), rest, cb + x);
  std::copy_n(out_cr.begin(), rest, cr + x);
}

void ConvertRow(const std::uint8_t* pixels, unsigned channels, std::uint32_t width, unsigned depth, void* y,
                void* cb, void* cr) {
  if (depth == 8) {
    convert_row(pixels, channels, width, depth, static_cast<std::uint8_t*>(y), static_cast<std::uint8_t*>(cb),
                static_cast<std::uint8_t*>(cr));
  } else {
    convert_row(pixels, channels, width, depth, static_cast<std::uint16_t*>(y), static_cast<std::uint16_t*>(cb),
                static_cast<std::uint16_t*>(cr));
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace korvane::ycbcr_kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace korvane {
namespace ycbcr_kernels {
HWY_EXPORT(ConvertRow);
}  // namespace ycbcr_kernels

void rgb8_row_to_ycbcr(const std::uint8_t* pixels, unsigned channels, std::uint32_t width, unsigned depth,
                       const YcbcrRow& out) {
  HWY_DYNAMIC_DISPATCH(ycbcr_kernels::ConvertRow)(pixels, channels, width, depth, out.y, out.cb, out.cr);
  if (out.alpha == nullptr || channels != 4) return;
  if (depth == 8) {
    auto* alpha = static_cast<std::uint8_t*>(out.alpha);
    for (std::uint32_t x = 0; x < width; ++x) alpha[x] = pixels[std::size_t{x} * 4 + 3];
  } else {
    auto* alpha = static_cast<std::uint16_t*>(out.alpha);
    const std::uint32_t top = (1u << depth) - 1;
    for (std::uint32_t x = 0; x < width; ++x) {
      alpha[x] = static_cast<std::uint16_t>((pixels[std::size_t{x} * 4 + 3] * top + 127u) / 255u);
    }
  }
}

}  // namespace korvane
#endif  // HWY_ONCE
