#pragma once

#include <cstdint>

namespace korvane {

// The picture library's format list; the numbers are the format codes.
enum class InputFormat : std::uint8_t {
  Png = 0, Jpeg = 1, Gif = 2, WebP = 3, Pnm = 4, Tiff = 5, Tga = 6, Dds = 7, Bmp = 8, Ico = 9,
  Hdr = 10, OpenExr = 11, Farbfeld = 12, Avif = 13, Qoi = 14, Pcx = 15, Heif = 16,
};

}  // namespace korvane
