#pragma once

// YUV to RGBA conversion of decoded AV1 planes: the matrix coefficients and range that the
// picture signals, bilinear chroma upsampling with centred chroma (as libavif's own
// converter does), integer arithmetic row by row.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "converter/picture/picture.h"

namespace korvane {

enum class YuvLayout : std::uint8_t { Yuv400, Yuv420, Yuv422, Yuv444 };

// "4:0:0", "4:2:0", "4:2:2", "4:4:4"
const char* yuv_layout_name(YuvLayout layout);

// One plane: `stride` in bytes; samples are 8-bit for depth 8, else 16-bit.
struct YuvPlane {
  const void* data = nullptr;
  std::ptrdiff_t stride = 0;
};

struct YuvPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 8;    // 8, 10 or 12
  YuvLayout layout = YuvLayout::Yuv444;
  YuvPlane y, u, v;          // u and v unused for 4:0:0
  std::uint8_t matrix = 2;   // matrix coefficients (ISO/IEC 23091-2); 2 (unspecified) is BT.709
  bool fullRange = true;
};

// The refusal text when there is no conversion for this layout and matrix, else none.
std::optional<std::string> yuv_conversion_refusal(YuvLayout layout, std::uint8_t matrix);

// Converts into `out`, which must be width × height of kind Rgba8 (depth 8) or Rgba16
// (depth 10 or 12, each sample placed in the top bits of its slot). Alpha is the luma plane
// of `alpha` when given (same size and depth), else the depth's maximum. Answers the refusal
// text, writing nothing, when the layout and matrix have no conversion.
std::optional<std::string> convert_yuv_to_rgba(const YuvPicture& yuv, const YuvPlane* alpha, Picture& out);

}  // namespace korvane
