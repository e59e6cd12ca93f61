/*
 * Brings reference files and decoded pictures into one form, RGBA doubles from 0 to 1, so that
 * tests can compare them whatever their channel count or sample depth. A PAM file is parsed from
 * disk and a Picture is converted in memory, with the same channel layout on both paths. Two
 * results then go through a mean squared error to a single decibel figure, which also has fixed
 * values for a mismatch and for equality.
 */
#include "decode_test_support.h"

#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

#include "support/test_support.h"

namespace korvane::test::decoding {

NormalisedPicture read_pam(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = test::read_file_bytes(path);
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t end = text.find("ENDHDR\n");
  if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) throw std::runtime_error("not a PAM file: " + path.string());
  std::map<std::string, std::string> header;
  std::istringstream lines(text.substr(3, end - 3));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    // Header lines without a space are skipped. A missing WIDTH, HEIGHT, DEPTH or MAXVAL makes
    // at() throw below.
    if (space != std::string::npos) header[line.substr(0, space)] = line.substr(space + 1);
  }
  NormalisedPicture out;
  out.width = static_cast<std::uint32_t>(std::stoul(header.at("WIDTH")));
  out.height = static_cast<std::uint32_t>(std::stoul(header.at("HEIGHT")));
  const unsigned depth = static_cast<unsigned>(std::stoul(header.at("DEPTH")));
  const double maxval = std::stod(header.at("MAXVAL"));
  const bool wide = maxval > 255;
  // The 7 is the length of "ENDHDR\n", so p starts at the first sample byte.
  const std::uint8_t* p = bytes.data() + end + 7;
  const std::size_t pixels = std::size_t{out.width} * out.height;
  if (bytes.size() < end + 7 + pixels * depth * (wide ? 2 : 1)) throw std::runtime_error("short PAM file");
  out.rgba.reserve(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    double s[4];
    // Two-byte samples are big-endian: 0x80 0x00 at MAXVAL 65535 is 32768 / 65535, just over 0.5.
    for (unsigned c = 0; c < depth; ++c, p += wide ? 2 : 1) s[c] = (wide ? ((p[0] << 8) | p[1]) : p[0]) / maxval;
    const bool grey = depth <= 2;
    const bool alpha = depth == 2 || depth == 4;
    out.rgba.push_back(s[0]);
    out.rgba.push_back(grey ? s[0] : s[1]);
    out.rgba.push_back(grey ? s[0] : s[2]);
    out.rgba.push_back(alpha ? s[depth - 1] : 1.0);
  }
  return out;
}

NormalisedPicture normalise(const Picture& picture) {
  NormalisedPicture out{picture.width(), picture.height(), {}};
  const std::uint32_t ch = picture.channels();
  const std::size_t samples = std::size_t{picture.width()} * picture.height() * ch;
  auto sample = [&](std::size_t i) -> double {
    switch (sample_type(picture.kind())) {
      case SampleType::U8: return picture.u8()[i] / 255.0;
      case SampleType::U16: return picture.u16()[i] / 65535.0;
      // A NaN sample becomes 0, because fmax returns its other argument.
      case SampleType::F32: return std::fmin(1.0, std::fmax(0.0, static_cast<double>(picture.f32()[i])));
    }
    return 0.0;
  };
  out.rgba.reserve(samples / ch * 4);
  for (std::size_t i = 0; i < samples; i += ch) {
    const bool grey = ch <= 2;
    const bool alpha = ch == 2 || ch == 4;
    out.rgba.push_back(sample(i));
    out.rgba.push_back(grey ? sample(i) : sample(i + 1));
    out.rgba.push_back(grey ? sample(i) : sample(i + 2));
    out.rgba.push_back(alpha ? sample(i + ch - 1) : 1.0);
  }
  return out;
}

double psnr(const NormalisedPicture& a, const NormalisedPicture& b) {
  // Empty pictures count as a mismatch, so two failed conversions cannot pass as identical.
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size() || a.rgba.empty()) return -1.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) sum += (a.rgba[i] - b.rgba[i]) * (a.rgba[i] - b.rgba[i]);
  const double mse = sum / static_cast<double>(a.rgba.size());
  if (mse == 0.0) return 999.0;
  // The peak is 1.0, so a mean squared error of 0.001 gives 30 dB.
  return 10.0 * std::log10(1.0 / mse);
}

std::filesystem::path decode_fixture(const std::string& name) { return test::fixture_path("decode/" + name); }

}  // namespace korvane::test::decoding
