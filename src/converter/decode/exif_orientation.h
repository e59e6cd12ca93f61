#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "converter/picture/picture.h"

namespace korvane {

// Where the orientation entry of an EXIF block's first directory sits, when it is a single
// SHORT as EXIF defines it.
struct ExifOrientationEntry {
  std::size_t value_offset = 0;  // offset of the 16-bit value inside the block
  bool little_endian = true;
  std::uint16_t value = 0;
};

// The orientation entry of a block starting with its TIFF header ("II*\0" or "MM\0*").
std::optional<ExifOrientationEntry> find_exif_orientation(std::span<const std::uint8_t> exif);

// The EXIF orientation 1..8 of a block, or 0 when it has none (or an out-of-range value).
std::uint8_t exif_orientation(std::span<const std::uint8_t> exif);

// Rewrites the orientation entry's value as 1, in place and in the block's byte order.
// A block without a well-formed entry is left alone. Returns whether it changed a value.
bool reset_exif_orientation(ByteBlock& exif);

// Removes a leading "Exif\0\0" some writers put before the TIFF header.
void strip_exif_prefix(ByteBlock& exif);

// The EXIF block of an `Exif` item of a HEIF or AVIF file, whose data is a 4-byte offset to
// the TIFF header, then the block; none when no TIFF header stands at that offset.
std::optional<ByteBlock> exif_block_from_item(std::span<const std::uint8_t> data);

}  // namespace korvane
