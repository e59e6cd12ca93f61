/*
 * Finds the orientation entry in the first directory of a TIFF-structured EXIF block, reads it and
 * can overwrite it with 1. One bounds-checked walk, find_exif_orientation, serves both the reader
 * and the rewriter, so they agree on which entry counts. Blocks are expected to begin at the TIFF
 * header; strip_exif_prefix and exif_block_from_item bring other layouts into that form.
 */
#include "converter/decode/exif_orientation.h"

#include <cstring>

namespace korvane {

namespace {

std::uint16_t read16(const std::uint8_t* p, bool le) {
  return le ? static_cast<std::uint16_t>(p[0] | (p[1] << 8)) : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t read32(const std::uint8_t* p, bool le) {
  return le ? (std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24))
            : ((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
}

}  // namespace

std::optional<ExifOrientationEntry> find_exif_orientation(std::span<const std::uint8_t> exif) {
  if (exif.size() < 8) return std::nullopt;
  bool le = false;
  if (std::memcmp(exif.data(), "II*\0", 4) == 0) {
    le = true;
  } else if (std::memcmp(exif.data(), "MM\0*", 4) != 0) {
    return std::nullopt;
  }
  // Held in 64 bits so that an offset near 0xFFFFFFFF cannot wrap in the sum below and slip past
  // the size check.
  const std::uint64_t ifd = read32(exif.data() + 4, le);
  if (ifd + 2 > exif.size()) return std::nullopt;
  const std::uint16_t count = read16(exif.data() + ifd, le);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries are 12 bytes and follow the 2-byte count: with the directory at 8, entry 2 starts at
    // 8 + 2 + 24 = 34 and its value at 42.
    const std::uint64_t entry = ifd + 2 + std::uint64_t{12} * i;
    if (entry + 12 > exif.size()) return std::nullopt;
    const std::uint8_t* p = exif.data() + entry;
    if (read16(p, le) != 0x0112) continue;
    // Only a single SHORT is an orientation; any other shape is neither applied nor rewritten
    // (rewriting it could overwrite an offset or half of a longer number).
    if (read16(p + 2, le) != 3 || read32(p + 4, le) != 1) return std::nullopt;
    // A SHORT fills the first two bytes of the 4-byte value field in either byte order, so the
    // offset is the same for both.
    return ExifOrientationEntry{static_cast<std::size_t>(entry + 8), le, read16(p + 8, le)};
  }
  return std::nullopt;
}

std::uint8_t exif_orientation(std::span<const std::uint8_t> exif) {
  const auto entry = find_exif_orientation(exif);
  if (!entry || entry->value < 1 || entry->value > 8) return 0;
  return static_cast<std::uint8_t>(entry->value);
}

bool reset_exif_orientation(ByteBlock& exif) {
  const auto entry = find_exif_orientation(exif);
  if (!entry) return false;
  std::uint8_t* p = exif.data() + entry->value_offset;
  if (entry->little_endian) {
    p[0] = 1;
    p[1] = 0;
  } else {
    p[0] = 0;
    p[1] = 1;
  }
  return entry->value != 1;
}

void strip_exif_prefix(ByteBlock& exif) {
  if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) exif.erase(exif.begin(), exif.begin() + 6);
}

std::optional<ByteBlock> exif_block_from_item(std::span<const std::uint8_t> data) {
  if (data.size() < 4) return std::nullopt;
  const std::uint64_t offset = (std::uint64_t{data[0]} << 24) | (std::uint64_t{data[1]} << 16) |
                               (std::uint64_t{data[2]} << 8) | data[3];
  // The header starts at 4 + offset and four bytes of it are compared, hence at least offset + 8
  // bytes.
  if (data.size() < offset + 8) return std::nullopt;
  const std::uint8_t* p = data.data() + 4 + offset;
  const bool little = p[0] == 'I' && p[1] == 'I' && p[2] == 0x2A && p[3] == 0;
  const bool big = p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 0x2A;
  if (!little && !big) return std::nullopt;
  return ByteBlock(p, data.data() + data.size());
}

}  // namespace korvane
