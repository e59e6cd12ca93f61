/*
 * Writes a text header and then the samples, either in one block for 8-bit pictures or row by row
 * for wider ones, which need their bytes reordered. A single success flag runs through all the
 * writes, so a failure stops the later ones but the file is still closed.
 */
#include "pam_writer.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace korvane::dev {

bool write_pam(const Picture& picture, const std::filesystem::path& out) {
  const PixelKind kind = picture.kind();
  const std::uint32_t channels = picture.channels();
  const bool eight = sample_type(kind) == SampleType::U8;
  const char* tuple = channels == 1 ? "GRAYSCALE" : channels == 2 ? "GRAYSCALE_ALPHA" : channels == 3 ? "RGB" : "RGB_ALPHA";
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (f == nullptr) return false;
  const std::string header = fmt::format("P7\nWIDTH {}\nHEIGHT {}\nDEPTH {}\nMAXVAL {}\nTUPLTYPE {}\nENDHDR\n",
                                         picture.width(), picture.height(), channels, eight ? 255 : 65535, tuple);
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  const std::size_t samples = std::size_t{picture.width()} * picture.height() * channels;
  if (eight) {
    ok = ok && std::fwrite(picture.data(), 1, samples, f) == samples;
  } else {
    std::vector<std::uint8_t> row;
    row.reserve(std::size_t{picture.width()} * channels * 2);
    const std::size_t per_row = std::size_t{picture.width()} * channels;
    for (std::uint32_t y = 0; y < picture.height() && ok; ++y) {
      row.clear();
      for (std::size_t i = 0; i < per_row; ++i) {
        std::uint16_t v;
        if (kind == PixelKind::Rgb32F || kind == PixelKind::Rgba32F) {
          const float s = reinterpret_cast<const float*>(picture.row(y))[i];
          // NaN becomes 0 and the rest is clamped, so the rounded value fits 16 bits: 0.5 gives
          // 32767.5 and is stored as 32768, while 1.7 gives 65535.
          const float c = std::isnan(s) ? 0.0f : std::fmin(1.0f, std::fmax(0.0f, s));
          v = static_cast<std::uint16_t>(std::lround(c * 65535.0f));
        } else {
          v = reinterpret_cast<const std::uint16_t*>(picture.row(y))[i];
        }
        // High byte first, on any machine: 0x1234 is written as 0x12 0x34.
        row.push_back(static_cast<std::uint8_t>(v >> 8));
        row.push_back(static_cast<std::uint8_t>(v));
      }
      ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
  }
  // fclose stands first so that it runs even after a failed write. It also flushes the buffer, so
  // a full disk may show only here.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace korvane::dev
