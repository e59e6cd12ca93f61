#pragma once

// Reads the PAM references that the fixture script writes from avifdec and heif-convert
// output, and measures how close a decoded picture is to one.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "converter/picture/picture.h"
#include "support/test_support.h"

namespace korvane::test {

struct PamImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t depth = 0;  // channels
  std::uint32_t maxval = 0;
  std::vector<std::uint32_t> samples;

  // Channel c (0 R, 1 G, 2 B, 3 A) of pixel i, grey and missing alpha filled in.
  std::uint32_t rgba(std::size_t i, std::uint32_t c) const {
    const bool grey = depth <= 2;
    const bool alpha = depth == 2 || depth == 4;
    if (c == 3) return alpha ? samples[i * depth + depth - 1] : maxval;
    return samples[i * depth + (grey ? 0 : c)];
  }
  bool has_alpha() const { return depth == 2 || depth == 4; }
};

inline std::optional<PamImage> read_pam(const std::filesystem::path& path) {
  const auto bytes = read_file_bytes(path);
  const std::string text(bytes.begin(), bytes.end());
  const auto end = text.find("ENDHDR\n");
  if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) return std::nullopt;
  std::istringstream header(text.substr(3, end - 3));
  PamImage pam;
  std::string key;
  while (header >> key) {
    if (key == "WIDTH") header >> pam.width;
    else if (key == "HEIGHT") header >> pam.height;
    else if (key == "DEPTH") header >> pam.depth;
    else if (key == "MAXVAL") header >> pam.maxval;
    else header.ignore(1000, '\n');
  }
  const std::size_t n = std::size_t{pam.width} * pam.height * pam.depth;
  const std::size_t bps = pam.maxval > 255 ? 2 : 1;
  const std::size_t start = end + 7;
  if (bytes.size() < start + n * bps) return std::nullopt;
  pam.samples.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    pam.samples[i] = bps == 1 ? bytes[start + i] : (std::uint32_t{bytes[start + 2 * i]} << 8) | bytes[start + 2 * i + 1];
  }
  return pam;
}

// PSNR in dB between an RGBA picture and a reference, both taken at `bits` per sample: the
// picture's 16-bit samples are shifted down, the reference's rescaled and rounded. Alpha is
// compared when `with_alpha`. Identical pictures give infinity.
inline double psnr_against(const Picture& picture, const PamImage& ref, unsigned bits, bool with_alpha) {
  const double peak = (1u << bits) - 1;
  const std::size_t pixels = std::size_t{picture.width()} * picture.height();
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    for (std::uint32_t c = 0; c < (with_alpha ? 4u : 3u); ++c) {
      double ours = 0;
      if (bytes_per_sample(picture.kind()) == 1) {
        ours = picture.u8()[i * 4 + c];
      } else {
        ours = picture.u16()[i * 4 + c] >> (16 - bits);
      }
      const double theirs = std::round(ref.rgba(i, c) * peak / ref.maxval);
      sum += (ours - theirs) * (ours - theirs);
      ++count;
    }
  }
  if (sum == 0) return INFINITY;
  return 10 * std::log10(peak * peak / (sum / static_cast<double>(count)));
}

}  // namespace korvane::test
