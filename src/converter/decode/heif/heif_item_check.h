#pragma once

// What the converter checks in a HEIF file itself before libheif decodes it.

#include <cstdint>
#include <optional>
#include <vector>

#include "converter/decode/avif/isobmff.h"

namespace korvane {

struct HeifPrimaryItems {
  // The coding of the primary picture: its item type, or its first tile's when it is a
  // derived picture (a grid or an overlay).
  FourCC codedType;
  // An item the primary picture is made of (itself, its tiles, its alpha or depth items)
  // that has no data at all; libheif hands such an item on to its decoder, which refuses it
  // and, for AV1, leaks memory each time.
  std::optional<std::uint32_t> emptyItem;
  // The primary's coded thumbnail items (`thmb`) that hold data and are rotated and mirrored
  // as the primary is (the same `irot` and `imir` in the same order), so they come out the
  // same way up; a thumbnail left unturned when the primary was turned is never listed.
  std::vector<std::uint32_t> matchingThumbnails;
};

// The answer over the file's first `meta` box; none when the container cannot be read this
// way (libheif then decides).
std::optional<HeifPrimaryItems> inspect_heif_primary_items(ByteSpan file);

}  // namespace korvane
