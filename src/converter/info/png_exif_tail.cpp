#include "converter/info/png_exif_tail.h"

#include <array>
#include <cstring>
#include <optional>

#include "converter/decode/exif_orientation.h"
#include "converter/decode/file_reader.h"

namespace korvane {
namespace {

constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
// EXIF blocks are small; a larger one is not worth reading for an orientation.
constexpr std::uint32_t kMaxExifChunk = 16 * 1024 * 1024;

std::uint32_t big32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Reads an eXIf chunk's data and checksum; false when the file breaks off. Its orientation
// counts only when the checksum holds: the decoder's PNG library drops a chunk with a bad
// checksum (and one without a TIFF byte-order mark, which has no orientation here either).
bool read_exif_chunk(FileReader& reader, const std::uint8_t* type, std::uint32_t length,
                     std::optional<std::uint8_t>& orientation) {
  ByteBlock data(length);
  std::array<std::uint8_t, 4> stored{};
  if (!reader.read_exact(data.data(), data.size()).ok() || !reader.read_exact(stored.data(), stored.size()).ok()) {
    return false;
  }
  std::uint32_t crc = crc32_update(0xFFFFFFFFu, type, 4);
  crc = crc32_update(crc, data.data(), data.size()) ^ 0xFFFFFFFFu;
  if (crc == big32(stored.data())) orientation = exif_orientation(data);
  return true;
}

}  // namespace

std::uint8_t png_trailing_exif_orientation(const std::filesystem::path& path) {
  auto reader = FileReader::try_open(path);
  if (!reader) return 0;
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::array<std::uint8_t, 8> signature{};
  if (!reader->read_exact(signature.data(), signature.size()).ok() ||
      std::memcmp(signature.data(), kSignature, sizeof kSignature) != 0) {
    return 0;
  }
  bool seen_image_data = false;
  std::optional<std::uint8_t> found;
  for (;;) {
    std::array<std::uint8_t, 8> header{};
    if (!reader->read_exact(header.data(), header.size()).ok()) return 0;
    const std::uint32_t length = big32(header.data());
    const std::uint8_t* type = header.data() + 4;
    if (length > kMaxChunkLength) return 0;
    if (std::memcmp(type, "IEND", 4) == 0) return found.value_or(0);
    if (std::memcmp(type, "IDAT", 4) == 0) seen_image_data = true;
    if (std::memcmp(type, "eXIf", 4) == 0) {
      // One before the image data is the decoder's from the start; it asks no further.
      if (!seen_image_data) return 0;
      if (!found && length <= kMaxExifChunk) {
        if (!read_exif_chunk(*reader, type, length, found)) return 0;
        continue;
      }
    }
    if (!reader->seek(reader->tell() + length + 4)) return 0;
  }
}

}  // namespace korvane
