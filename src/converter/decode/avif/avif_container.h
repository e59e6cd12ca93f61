#pragma once

// What the AVIF decoder takes from the container: the coded AV1 data of the primary item and
// of its alpha auxiliary item, the primary item's size (`ispe`) and ICC profile.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "converter/decode/avif/isobmff.h"

namespace korvane {

struct AvifCodedItem {
  ByteBlock data;              // the AV1 sample (OBUs)
  std::uint32_t width = 0;     // from the item's `ispe`; 0 when it has none
  std::uint32_t height = 0;
  std::uint8_t declaredDepth = 0;  // from `pixi` or `av1C`; 0 when unknown
};

struct AvifCodedImage {
  AvifCodedItem primary;
  std::optional<AvifCodedItem> alpha;
  std::optional<ByteBlock> icc;  // the primary item's first ICC colour property
};

// Why the container could not give a picture to decode.
struct AvifContainerError {
  std::string text;
  bool isLimit = false;  // the picture is larger than one picture may be
};

using AvifContainerRead = std::variant<AvifCodedImage, AvifContainerError>;

// Reads the file's first `meta` box (at most 16 MiB) and the coded data of its primary item
// (which must be an `av01` item with an `ispe`) and alpha item. Coded data may not exceed the
// file's own length nor the picture memory ceiling; the primary item's `ispe` is checked
// against that ceiling before anything is decoded.
AvifContainerRead read_avif_container(const std::filesystem::path& path);

// The same over a whole file held in memory: its first top-level `meta` box (at most 16 MiB)
// and item data read out of the buffer, bounded by the buffer's length.
AvifContainerRead read_avif_container_bytes(ByteSpan file_bytes);

// The same over a `meta` payload, with item data from `reader` (bounded by `source_length`).
AvifContainerRead read_avif_container_meta(ByteSpan meta_payload, const ByteRangeReader& reader,
                                           std::uint64_t source_length);

}  // namespace korvane
