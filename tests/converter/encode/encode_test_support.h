#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/encode/encoded_output.h"
#include "converter/picture/picture.h"

namespace korvane::test {

// Reads a PAM file (8 or 16 bits; GRAYSCALE, GRAYSCALE_ALPHA, RGB or RGB_ALPHA).
Picture read_pam(const std::filesystem::path& path);
// Writes an 8- or 16-bit picture as PAM.
void write_pam(const std::filesystem::path& path, const Picture& picture);

// A fixture picture (PAM) of the encoder recipe.
Picture fixture_picture(const std::string& name);

// A picture of one colour; `samples` holds one pixel's channel values.
Picture solid_picture(PixelKind kind, std::uint32_t width, std::uint32_t height,
                      const std::vector<double>& samples);

ByteView view(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> fixture_bytes(const std::string& name);

// An sRGB ICC profile made by Little CMS.
std::vector<std::uint8_t> srgb_icc_profile();

// Writes bytes to `dir/name` and returns the path.
std::filesystem::path save(const std::filesystem::path& dir, const std::string& name,
                           const std::vector<std::uint8_t>& bytes);

// Runs a reference tool and returns its standard output (standard error appended).
std::string tool_output(const std::vector<std::string>& argv);

// PSNR in dB of `candidate` against `reference` by ImageMagick's compare (inf as 1000).
double psnr(const std::filesystem::path& reference, const std::filesystem::path& candidate);

// The chunk codes of a RIFF/WebP file in order.
std::vector<std::string> webp_chunk_codes(const std::vector<std::uint8_t>& file);
// The chunk types of a PNG file in order.
std::vector<std::string> png_chunk_types(const std::vector<std::uint8_t>& file);

// The value exiftool prints for one tag (-s3), trimmed.
std::string exiftool_tag(const std::filesystem::path& file, const std::string& tag);

}  // namespace korvane::test
