#include "converter/encode/webp_yuv_import.h"

#include <array>
#include <cmath>

#include <webp/encode.h>

#include "converter/pixels/row_bands.h"

namespace korvane {

namespace {

// libwebp averages chroma in a gamma-compressed light: 8-bit samples go to 12-bit "linear"
// values through v^0.8, and sums of four come back through a 33-entry table of the inverse
// curve, interpolated with 9 fractional bits. The result is the average at 4× scale, which
// the chroma formulas expect. Every constant below is libwebp's.
constexpr int kGammaFix = 12;
constexpr int kGammaScale = (1 << kGammaFix) - 1;
constexpr int kGammaTabFix = 7;
constexpr int kGammaTabScale = 1 << kGammaTabFix;
constexpr int kGammaTabRounder = kGammaTabScale >> 1;
constexpr int kGammaTabSize = 1 << (kGammaFix - kGammaTabFix);
constexpr double kGamma = 0.80;
// The largest sum of four linear values, and so the largest index of the inverse table.
constexpr int kMaxLinearSum = 4 * kGammaScale;
// Alpha-weighted sums are divided by the alpha total through (1 << 19) / total.
constexpr int kAlphaFix = 19;
constexpr std::uint32_t kOpaqueBlock = 4 * 0xff;

constexpr int kYuvFix = 16;
constexpr int kYuvHalf = 1 << (kYuvFix - 1);

struct GammaTables {
  std::array<std::uint16_t, 256> to_linear{};
  // The interpolated inverse curve for every sum of four linear values.
  std::array<std::uint16_t, kMaxLinearSum + 1> to_gamma{};
  std::array<std::uint32_t, 4 * 0xff + 1> inverse_alpha{};
};

GammaTables make_gamma_tables() {
  GammaTables t;
  const double norm = 1. / 255.;
  for (int v = 0; v <= 255; ++v) {
    t.to_linear[static_cast<std::size_t>(v)] =
        static_cast<std::uint16_t>(std::pow(norm * v, kGamma) * kGammaScale + .5);
  }
  std::array<int, kGammaTabSize + 1> knots{};
  const double scale = static_cast<double>(1 << kGammaTabFix) / kGammaScale;
  for (int v = 0; v <= kGammaTabSize; ++v) {
    knots[static_cast<std::size_t>(v)] = static_cast<int>(255. * std::pow(scale * v, 1. / kGamma) + .5);
  }
  for (int v = 0; v <= kMaxLinearSum; ++v) {
    const int pos = v >> (kGammaTabFix + 2);
    const int x = v & ((kGammaTabScale << 2) - 1);
    const int y = knots[static_cast<std::size_t>(pos) + 1] * x + knots[static_cast<std::size_t>(pos)] * ((kGammaTabScale << 2) - x);
    t.to_gamma[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>((y + kGammaTabRounder) >> kGammaTabFix);
  }
  for (std::uint32_t a = 1; a < t.inverse_alpha.size(); ++a) t.inverse_alpha[a] = (1u << kAlphaFix) / a;
  return t;
}

const GammaTables& gamma_tables() {
  static const GammaTables tables = make_gamma_tables();
  return tables;
}

inline std::uint8_t luma(int r, int g, int b) {
  return static_cast<std::uint8_t>((16839 * r + 33059 * g + 6420 * b + kYuvHalf + (16 << kYuvFix)) >> kYuvFix);
}

// r, g and b are 4× averages.
inline std::uint8_t clip_chroma(int value) {
  const int c = (value + (kYuvHalf << 2) + (128 << (kYuvFix + 2))) >> (kYuvFix + 2);
  return static_cast<std::uint8_t>((c & ~0xff) == 0 ? c : (c < 0 ? 0 : 255));
}
inline std::uint8_t chroma_u(int r, int g, int b) { return clip_chroma(-9719 * r - 19081 * g + 28800 * b); }
inline std::uint8_t chroma_v(int r, int g, int b) { return clip_chroma(28800 * r - 24116 * g - 4684 * b); }

template <unsigned C>
void luma_row(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x, src += C) dst[x] = luma(src[0], src[1], src[2]);
}

void alpha_row(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x) dst[x] = src[4 * x + 3];
}

// The alpha-weighted average of channel `ch` over the 2×2 block at `top` and `bottom`
// (`step` 0 counts the first column twice), whose alphas sum to `total`, neither 0 nor
// fully opaque; at 4× scale.
inline int weighted(const GammaTables& t, const std::uint8_t* top, const std::uint8_t* bottom, std::size_t step,
                    unsigned ch, std::uint32_t total) {
  const auto& lin = t.to_linear;
  const std::uint32_t sum = top[3] * std::uint32_t{lin[top[ch]]} + top[step + 3] * std::uint32_t{lin[top[step + ch]]} +
                            bottom[3] * std::uint32_t{lin[bottom[ch]]} +
                            bottom[step + 3] * std::uint32_t{lin[bottom[step + ch]]};
  return t.to_gamma[(sum * t.inverse_alpha[total]) >> (kAlphaFix - 2)];
}

// One row of U and V from two rows of samples (the same row twice for a last odd row).
template <unsigned C>
void chroma_row(const GammaTables& t, const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* u,
                std::uint8_t* v, std::uint32_t width) {
  const auto& lin = t.to_linear;
  const std::uint32_t pairs = width / 2;
  for (std::uint32_t i = 0; i < pairs; ++i, top += 2 * C, bottom += 2 * C) {
    int r, g, b;
    std::uint32_t total = kOpaqueBlock;
    if constexpr (C == 4) total = std::uint32_t{top[3]} + top[7] + bottom[3] + bottom[7];
    if (total == kOpaqueBlock || total == 0) {
      r = t.to_gamma[lin[top[0]] + lin[top[C]] + lin[bottom[0]] + lin[bottom[C]]];
      g = t.to_gamma[lin[top[1]] + lin[top[C + 1]] + lin[bottom[1]] + lin[bottom[C + 1]]];
      b = t.to_gamma[lin[top[2]] + lin[top[C + 2]] + lin[bottom[2]] + lin[bottom[C + 2]]];
    } else {
      r = weighted(t, top, bottom, C, 0, total);
      g = weighted(t, top, bottom, C, 1, total);
      b = weighted(t, top, bottom, C, 2, total);
    }
    u[i] = chroma_u(r, g, b);
    v[i] = chroma_v(r, g, b);
  }
  if (width & 1) {
    // The last column counts twice.
    int r, g, b;
    std::uint32_t total = kOpaqueBlock;
    if constexpr (C == 4) total = 2 * (std::uint32_t{top[3]} + bottom[3]);
    if (total == kOpaqueBlock || total == 0) {
      r = t.to_gamma[(lin[top[0]] + lin[bottom[0]]) << 1];
      g = t.to_gamma[(lin[top[1]] + lin[bottom[1]]) << 1];
      b = t.to_gamma[(lin[top[2]] + lin[bottom[2]]) << 1];
    } else {
      r = weighted(t, top, bottom, 0, 0, total);
      g = weighted(t, top, bottom, 0, 1, total);
      b = weighted(t, top, bottom, 0, 2, total);
    }
    u[pairs] = chroma_u(r, g, b);
    v[pairs] = chroma_v(r, g, b);
  }
}

struct Source {
  const std::uint8_t* samples;
  std::size_t stride;
  std::uint32_t width;
  std::uint32_t height;
};

// Rows 2k and 2k + 1 for every k in [first, last).
template <unsigned C>
void convert_pairs(const GammaTables& t, const Source& s, WebPPicture& p, std::uint32_t first, std::uint32_t last) {
  for (std::uint32_t k = first; k < last; ++k) {
    const std::uint32_t y0 = 2 * k;
    const bool two = y0 + 1 < s.height;
    const std::uint8_t* top = s.samples + s.stride * y0;
    const std::uint8_t* bottom = two ? top + s.stride : top;
    std::uint8_t* luma_out = p.y + static_cast<std::size_t>(p.y_stride) * y0;
    luma_row<C>(top, luma_out, s.width);
    if (two) luma_row<C>(bottom, luma_out + p.y_stride, s.width);
    if (p.a != nullptr) {
      std::uint8_t* alpha_out = p.a + static_cast<std::size_t>(p.a_stride) * y0;
      alpha_row(top, alpha_out, s.width);
      if (two) alpha_row(bottom, alpha_out + p.a_stride, s.width);
    }
    const std::size_t uv = static_cast<std::size_t>(p.uv_stride) * k;
    chroma_row<C>(t, top, bottom, p.u + uv, p.v + uv, s.width);
  }
}

}  // namespace

void write_webp_yuv_planes(WebPPicture& picture, const std::uint8_t* samples, unsigned channels,
                           std::size_t row_stride, unsigned threads) {
  const Source s{samples, row_stride, static_cast<std::uint32_t>(picture.width),
                 static_cast<std::uint32_t>(picture.height)};
  const GammaTables& tables = gamma_tables();
  const std::uint32_t pairs = (s.height + 1) / 2;
  // Bands of row pairs, so that no 2×2 chroma block is split between two threads.
  for_each_row_band(pairs, 2 * s.width, threads, [&](std::uint32_t first, std::uint32_t last) {
    if (channels == 4) {
      convert_pairs<4>(tables, s, picture, first, last);
    } else {
      convert_pairs<3>(tables, s, picture, first, last);
    }
  });
}

bool import_rgb_to_webp_yuv(WebPPicture& picture, const std::uint8_t* samples, unsigned channels,
                            std::size_t row_stride, bool alpha, unsigned threads) {
  picture.use_argb = 0;
  picture.colorspace = channels == 4 && alpha ? WEBP_YUV420A : WEBP_YUV420;
  if (!WebPPictureAlloc(&picture)) return false;
  write_webp_yuv_planes(picture, samples, channels, row_stride, threads);
  return true;
}

}  // namespace korvane
