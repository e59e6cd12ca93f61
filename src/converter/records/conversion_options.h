#pragma once

#include <cstdint>

#include "converter/records/resize_mode.h"

namespace korvane {

enum class OutputFormat : std::uint8_t { Avif, Webp, Png, Jpg };
enum class ChromaSubsampling : std::uint8_t { Yuv444, Yuv422, Yuv420 };
enum class ColorProfile : std::uint8_t { Keep, Srgb };
enum class BitDepth : std::uint8_t { Auto, Eight, Ten };
enum class ResizeAlgorithm : std::uint8_t { Nearest, Bilinear, Bicubic, Lanczos };

// How one picture is converted. Fields in declaration order (the order of the JSON keys).
struct ConversionOptions {
  OutputFormat format = OutputFormat::Avif;
  std::uint8_t quality = 80;
  std::uint8_t speed = 4;
  bool lossless = false;
  ChromaSubsampling chromaSubsampling = ChromaSubsampling::Yuv420;
  bool stripMetadata = false;
  ColorProfile colorProfile = ColorProfile::Keep;
  BitDepth bitDepth = BitDepth::Auto;
  bool preserveFileDate = false;
  ResizeMode resize = ResizeMode::none();
  ResizeAlgorithm resizeAlgorithm = ResizeAlgorithm::Lanczos;
  bool lockAspectRatio = true;
  bool preventUpscale = true;

  bool operator==(const ConversionOptions&) const = default;
};

// "avif", "webp", "png", "jpg": the value texts, also the output extensions.
const char* output_format_text(OutputFormat format);

}  // namespace korvane
