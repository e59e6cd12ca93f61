/*
 * Converts planar YUV pictures to interleaved RGBA with integer arithmetic, one row at a time.
 * `convert_yuv_to_rgba` first refuses combinations it cannot handle, then folds matrix, range and
 * depth into one set of fixed-point coefficients, and `convert` runs over the rows with the sample
 * type chosen by depth. For each row the chroma is brought to full width in sixteenths, then
 * passed with luma and alpha to the row kernels. The chroma buffers are allocated once per picture
 * and overwritten row by row.
 */
#include "converter/decode/avif/yuv_to_rgb.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "converter/decode/avif/yuv_rows.h"

namespace korvane {

namespace {

enum class Family : std::uint8_t { Standard, Identity, YCgCo, Unsupported };

// `kr` and `kb` are the red and blue luma weights and matter only to the Standard family; `name`
// is used in refusal texts.
struct MatrixInfo {
  const char* name;
  Family family;
  double kr;
  double kb;
};

// Matrix coefficients by code point; unspecified follows BT.709.
MatrixInfo matrix_info(std::uint8_t matrix) {
  switch (matrix) {
    case 0: return {"Identity", Family::Identity, 0, 0};
    case 1: return {"BT709", Family::Standard, 0.2126, 0.0722};
    case 2: return {"Unspecified", Family::Standard, 0.2126, 0.0722};
    case 3: return {"Reserved", Family::Unsupported, 0, 0};
    case 4: return {"FCC", Family::Standard, 0.30, 0.11};
    case 5: return {"BT470BG", Family::Standard, 0.299, 0.114};
    case 6: return {"BT601", Family::Standard, 0.299, 0.114};
    case 7: return {"SMPTE240", Family::Standard, 0.212, 0.087};
    case 8: return {"YCgCo", Family::YCgCo, 0, 0};
    case 9: return {"BT2020NCL", Family::Standard, 0.2627, 0.0593};
    case 10: return {"BT2020CL", Family::Unsupported, 0, 0};
    case 11: return {"SMPTE2085", Family::Unsupported, 0, 0};
    case 12: return {"ChromaticityDerivedNCL", Family::Unsupported, 0, 0};
    case 13: return {"ChromaticityDerivedCL", Family::Unsupported, 0, 0};
    case 14: return {"ICtCp", Family::Unsupported, 0, 0};
    default: return {"Reserved", Family::Unsupported, 0, 0};
  }
}

// Fixed-point coefficients: out = (cy·(Y − offY) + cu·(U16 − 16·offC) + cv·(V16 − 16·offC)
// + round) >> shift, where U16 and V16 are upsampled chroma in sixteenths. The shift is the
// largest for which the three terms stay within 32 bits at this depth.
yuv_rows::RowCoefficients fixed_coefficients(const YuvPicture& yuv, const MatrixInfo& info) {
  // The limited-range shifts by d - 8 require a depth of at least 8.
  const int d = yuv.depth;
  const double max = (1 << d) - 1;
  double off_y = 0;
  double range_y = max;
  double off_c = 1 << (d - 1);
  double range_c = max;
  if (!yuv.fullRange) {
    // Limited range scales with depth: offset 16 and spans 219 and 224 at 8 bits become 64, 876
    // and 896 at 10 bits.
    off_y = 16 << (d - 8);
    range_y = 219 << (d - 8);
    range_c = 224 << (d - 8);
  }
  std::array<std::array<double, 3>, 3> m{};
  switch (info.family) {
    case Family::Identity:
      // G = Y, B = U, R = V, every plane ranged like luma.
      off_c = off_y;
      range_c = range_y;
      m = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
      break;
    case Family::YCgCo:
      // Here the U plane carries Cg and V carries Co: R = Y - Cg + Co, G = Y + Cg, B = Y - Cg -
      // Co.
      m = {{{1, -1, 1}, {1, 1, 0}, {1, -1, -1}}};
      break;
    default: {
      const double kr = info.kr;
      const double kb = info.kb;
      const double kg = 1.0 - kr - kb;
      // Rows are R, G, B and columns Y, U, V. For BT.709, kg is 0.7152, so R takes about 1.5748·V,
      // G about -0.1873·U and -0.4681·V, and B 1.8556·U.
      m = {{{1, 0, 2 * (1 - kr)}, {1, -2 * kb * (1 - kb) / kg, -2 * kr * (1 - kr) / kg}, {1, 2 * (1 - kb), 0}}};
      break;
    }
  }
  yuv_rows::RowCoefficients c{};
  // Gives 21 at 8 bits, 19 at 10 and 17 at 12: each extra sample bit costs one fractional bit,
  // keeping the products the same size. `round` is half of the divisor, so the final shift rounds
  // to nearest.
  c.shift = 29 - d;
  c.round = std::int32_t{1} << (c.shift - 1);
  c.max = static_cast<std::int32_t>(max);
  c.offY = static_cast<std::int32_t>(off_y);
  c.offC16 = static_cast<std::int32_t>(off_c * 16);
  // Deeper samples are moved to the top of 16 bits: at depth 10 the shift is 6 and white becomes
  // 65472, not 65535.
  c.outShift = d == 8 ? 0 : 16 - d;
  const double scale_y = max / range_y * std::ldexp(1.0, c.shift);
  // Four bits less than luma, because the chroma samples arrive already multiplied by 16.
  const double scale_c = max / range_c * std::ldexp(1.0, c.shift - 4);
  for (int r = 0; r < 3; ++r) {
    // For limited-range 8-bit luma this is 255 / 219 · 2^21, rounded to 2441889. Y = 235 then
    // gives 219 · 2441889 plus `round`, which shifts down to 255, and Y = 16 gives 0.
    c.m[r][0] = static_cast<std::int32_t>(std::lround(m[r][0] * scale_y));
    c.m[r][1] = static_cast<std::int32_t>(std::lround(m[r][1] * scale_c));
    c.m[r][2] = static_cast<std::int32_t>(std::lround(m[r][2] * scale_c));
  }
  return c;
}

template <typename T>
const T* plane_row(const YuvPlane& p, std::uint32_t y) {
  // The stride counts bytes, so the row offset is added before the cast to the sample type.
  return reinterpret_cast<const T*>(static_cast<const std::uint8_t*>(p.data) + p.stride * static_cast<std::ptrdiff_t>(y));
}

// These overloads let the templates below call one name and reach the kernel for their sample
// type.
inline void weigh_rows(const std::uint8_t* a, const std::uint8_t* b, std::int32_t wa, std::int32_t wb,
                       std::int32_t* out, std::size_t n) {
  yuv_rows::weigh_rows_u8(a, b, wa, wb, out, n);
}
inline void weigh_rows(const std::uint16_t* a, const std::uint16_t* b, std::int32_t wa, std::int32_t wb,
                       std::int32_t* out, std::size_t n) {
  yuv_rows::weigh_rows_u16(a, b, wa, wb, out, n);
}
inline void rgba_row(const std::uint8_t* y, const std::int32_t* u16, const std::int32_t* v16,
                     const std::uint8_t* alpha, std::uint8_t* out, std::size_t w, const yuv_rows::RowCoefficients& c) {
  yuv_rows::rgba_row_u8(y, u16, v16, alpha, out, w, c);
}
inline void rgba_row(const std::uint16_t* y, const std::int32_t* u16, const std::int32_t* v16,
                     const std::uint16_t* alpha, std::uint16_t* out, std::size_t w, const yuv_rows::RowCoefficients& c) {
  yuv_rows::rgba_row_u16(y, u16, v16, alpha, out, w, c);
}

// Row buffers of one conversion: chroma rows in sixteenths at full width, and the half-width
// row between the vertical and the horizontal step, with one repeated sample at each end.
struct ChromaRows {
  // The later sizes use `half`, so it must stay declared first. Width 5 gives half = 3, chroma
  // rows of 6 entries and 5 padded ones; the rows are longer than an odd width because doubling
  // writes two values per half-width sample.
  explicit ChromaRows(std::uint32_t width)
      : half((width + 1) / 2), u16(2 * half), v16(2 * half), padded(half + 2) {}
  std::size_t half;
  std::vector<std::int32_t> u16;
  std::vector<std::int32_t> v16;
  std::vector<std::int32_t> padded;
};

// One full-width row of chroma in sixteenths for output row y. For 4:2:0 chroma sits between
// two luma rows: 3/4 of the nearer chroma row and 1/4 of the other; the same between columns
// for 4:2:0 and 4:2:2.
template <typename In>
void chroma_row(const YuvPlane& plane, const YuvPicture& yuv, std::uint32_t y, ChromaRows& rows,
                std::vector<std::int32_t>& out) {
  if (yuv.layout == YuvLayout::Yuv444) {
    const In* row = plane_row<In>(plane, y);
    weigh_rows(row, row, 16, 0, out.data(), yuv.width);
    return;
  }
  // Starts one entry in, so that half[-1] and half[rows.half] are valid elements of `padded`.
  std::int32_t* half = rows.padded.data() + 1;
  if (yuv.layout == YuvLayout::Yuv420) {
    const std::uint32_t chroma_height = (yuv.height + 1) / 2;
    const std::uint32_t cy = y / 2;
    // An even row leans towards the chroma row above and an odd one towards the row below: y = 4
    // mixes rows 2 and 1, y = 5 mixes rows 2 and 3. At the top and bottom the index is held inside
    // the plane, so the edge row is mixed with itself.
    const std::uint32_t ny = (y & 1) ? std::min(cy + 1, chroma_height - 1) : (cy == 0 ? 0 : cy - 1);
    weigh_rows(plane_row<In>(plane, cy), plane_row<In>(plane, ny), 3, 1, half, rows.half);
  } else {
    const In* row = plane_row<In>(plane, y);
    // 4:2:2 has no vertical step; the weight 4 stands in for 3 + 1, so the horizontal doubling
    // still ends in sixteenths.
    weigh_rows(row, row, 4, 0, half, rows.half);
  }
  // Both end samples must be repeated before the doubling, which reads them as neighbours of the
  // first and last column.
  half[-1] = half[0];
  half[rows.half] = half[rows.half - 1];
  yuv_rows::double_row(half, out.data(), rows.half);
}

template <typename T>
void convert(const YuvPicture& yuv, const YuvPlane* alpha, const yuv_rows::RowCoefficients& c, T* out) {
  const std::uint32_t w = yuv.width;
  ChromaRows rows(w);
  if (yuv.layout == YuvLayout::Yuv400) {
    // With both rows equal to the offset, the chroma terms become zero and the picture comes out
    // grey. Nothing overwrites them later, as the loop skips `chroma_row` for this layout.
    std::fill(rows.u16.begin(), rows.u16.end(), c.offC16);
    std::fill(rows.v16.begin(), rows.v16.end(), c.offC16);
  }
  // A missing alpha plane is replaced by one row at the source depth's maximum, reused for all
  // rows; the kernel shifts it like real alpha.
  const std::vector<T> opaque(alpha == nullptr ? w : 0, static_cast<T>(c.max));
  for (std::uint32_t y = 0; y < yuv.height; ++y) {
    if (yuv.layout != YuvLayout::Yuv400) {
      chroma_row<T>(yuv.u, yuv, y, rows, rows.u16);
      chroma_row<T>(yuv.v, yuv, y, rows, rows.v16);
    }
    const T* a = alpha != nullptr ? plane_row<T>(*alpha, y) : opaque.data();
    // `y` is widened first so that the offset is not computed in 32 bits. Output rows are packed
    // with no padding, 4·w samples each.
    rgba_row(plane_row<T>(yuv.y, y), rows.u16.data(), rows.v16.data(), a, out + std::size_t{y} * w * 4, w, c);
  }
}

}  // namespace

const char* yuv_layout_name(YuvLayout layout) {
  switch (layout) {
    case YuvLayout::Yuv400: return "4:0:0";
    case YuvLayout::Yuv420: return "4:2:0";
    case YuvLayout::Yuv422: return "4:2:2";
    case YuvLayout::Yuv444: return "4:4:4";
  }
  return "?";
}

std::optional<std::string> yuv_conversion_refusal(YuvLayout layout, std::uint8_t matrix) {
  const MatrixInfo info = matrix_info(matrix);
  // Identity has no chroma upsampling to speak of: U and V are the full B and R planes, so a
  // subsampled layout is refused.
  if (info.family == Family::Identity && layout != YuvLayout::Yuv444) {
    return fmt::format("YUV layout on 'Identity' matrix must be 4:4:4, but it was {}", yuv_layout_name(layout));
  }
  if (info.family == Family::Unsupported) {
    return fmt::format("YUV layout {} on matrix {} is not supported", yuv_layout_name(layout), info.name);
  }
  return std::nullopt;
}

// Returns the refusal text, or nothing on success. `out` must already have room for width · height
// · 4 samples, 8-bit ones at depth 8 and 16-bit ones otherwise, since the conversion writes
// without checking its size.
std::optional<std::string> convert_yuv_to_rgba(const YuvPicture& yuv, const YuvPlane* alpha, Picture& out) {
  if (auto refusal = yuv_conversion_refusal(yuv.layout, yuv.matrix)) return refusal;
  // Comes after the refusal, so an empty picture with an unsupported matrix is still refused;
  // otherwise it succeeds and leaves `out` untouched.
  if (yuv.width == 0 || yuv.height == 0) return std::nullopt;
  const yuv_rows::RowCoefficients c = fixed_coefficients(yuv, matrix_info(yuv.matrix));
  if (yuv.depth == 8) {
    convert<std::uint8_t>(yuv, alpha, c, out.u8());
  } else {
    convert<std::uint16_t>(yuv, alpha, c, out.u16());
  }
  return std::nullopt;
}

}  // namespace korvane
