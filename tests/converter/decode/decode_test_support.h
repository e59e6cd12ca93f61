#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/picture/picture.h"

namespace korvane::test::decoding {

// A picture as normalised RGBA samples (grey spread to RGB, missing alpha opaque), so pictures
// of different kinds and sample depths compare directly.
struct NormalisedPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<double> rgba;
};

// Reads a PAM file (P7, MAXVAL up to 65535, depth 1 to 4).
NormalisedPicture read_pam(const std::filesystem::path& path);
NormalisedPicture normalise(const Picture& picture);

// Peak signal-to-noise ratio in dB over all four channels; identical pictures give 999.
double psnr(const NormalisedPicture& a, const NormalisedPicture& b);

// A decoder fixture (made by scripts/fixtures/recipes/decode.sh).
std::filesystem::path decode_fixture(const std::string& name);

}  // namespace korvane::test::decoding
