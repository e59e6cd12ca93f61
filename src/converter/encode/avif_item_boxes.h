#pragma once

// The item-property and item-reference boxes that the AVIF metadata rewrite reads and
// writes beside the shared container reader, and the two box forms it builds with.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "converter/decode/avif/isobmff.h"

namespace korvane {

// One association of an item with a property of `ipco`.
struct PropertyAssociation {
  std::uint32_t index = 0;  // 1-based position in `ipco`
  bool essential = false;
};

// One reference of an `iref` box (a box listing several targets gives one per target).
struct ItemReference {
  FourCC type;
  std::uint32_t fromId = 0;
  std::uint32_t toId = 0;
};

// One entry of an `ipma` box.
struct IpmaEntry {
  std::uint32_t itemId = 0;
  std::vector<PropertyAssociation> associations;
};

// The references of an `iref` payload (version and flags first), or none when malformed.
std::optional<std::vector<ItemReference>> parse_iref_box(ByteSpan payload);

// The entries of an `ipma` payload (version and flags first), or none when malformed.
std::optional<std::vector<IpmaEntry>> parse_ipma_box(ByteSpan payload);

// A plain box: 32-bit size (header included), type, payload. The payload must leave the
// size within 32 bits.
std::vector<std::uint8_t> write_box(std::string_view type, ByteSpan payload);
// A full box: a plain box whose payload starts with the version and 24 bits of flags.
std::vector<std::uint8_t> write_full_box(std::string_view type, std::uint8_t version,
                                         std::uint32_t flags, ByteSpan payload);

}  // namespace korvane
