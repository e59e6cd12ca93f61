#pragma once

// The EXIF block, XMP packet and ICC profile that an AVIF (or other HEIF-structured) file
// stores as items and properties of its `meta` box.

#include <filesystem>
#include <optional>

#include "converter/decode/avif/isobmff.h"

namespace korvane {

// Each block is absent when it was not found.
struct AvifMetadataItems {
  std::optional<ByteBlock> exif;  // from its TIFF header on, without the item's offset prefix
  std::optional<ByteBlock> xmp;   // the packet as stored
  std::optional<ByteBlock> icc;   // the first ICC colour property
};

// The metadata of a `meta` payload (version and flags first); item data of construction
// method 0 comes from `reader`. Nothing when the payload is shorter than 4 bytes.
std::optional<AvifMetadataItems> read_isobmff_meta_items(ByteSpan meta_payload, const ByteRangeReader& reader);

// The metadata of a file's first top-level `meta` box (its payload at most 16 MiB), or nothing
// when the file cannot be read or has no such box.
std::optional<AvifMetadataItems> read_avif_metadata_items(const std::filesystem::path& path);

}  // namespace korvane
