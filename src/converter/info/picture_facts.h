#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "converter/decode/input_format.h"

namespace korvane {

// What the header of a picture file tells: the displayed size, alpha and bits per channel.
struct PictureFacts {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool hasAlpha = false;
  std::uint8_t bitDepth = 8;

  bool operator==(const PictureFacts&) const = default;
};

// The facts of a JPEG from its markers up to the start of scan, without the scan data.
// Nothing when the file does not start like a JPEG or breaks off before its frame header.
std::optional<PictureFacts> read_jpeg_facts(const std::filesystem::path& path);

// The facts of an AVIF from the container boxes in its first 256 KiB.
std::optional<PictureFacts> read_avif_facts(const std::filesystem::path& path);

// The facts of a HEIF/HEIC through libheif, reading only the boxes it needs.
std::optional<PictureFacts> read_heif_facts(const std::filesystem::path& path);

// The facts from the header of the format's decoder, without reading the pixels.
std::optional<PictureFacts> read_decoder_facts(const std::filesystem::path& path, InputFormat format);

// The fast path for a detected format; nothing when the header does not tell enough and
// the picture has to be decoded to be measured.
std::optional<PictureFacts> read_header_facts(const std::filesystem::path& path, InputFormat format);

}  // namespace korvane
