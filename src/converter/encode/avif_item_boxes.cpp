/*
 * Turns item-reference and property-association payloads into flat lists, and builds new boxes as
 * byte vectors. Both parsers take the ID width from the version byte, walk the payload front to
 * back and give up at the first failed read, so a caller gets a complete list or none.
 */
#include "converter/encode/avif_item_boxes.h"

#include "converter/encode/byte_writing.h"

namespace korvane {

namespace {

bool read_id(ByteCursor& c, bool wide, std::uint32_t& out) {
  if (wide) return c.u32(out);
  std::uint16_t id16 = 0;
  if (!c.u16(id16)) return false;
  out = id16;
  return true;
}

}  // namespace

std::optional<std::vector<ItemReference>> parse_iref_box(ByteSpan payload) {
  if (payload.size() < 4) return std::nullopt;
  const bool wide = payload[0] != 0;
  std::vector<ItemReference> references;
  for (const IsobmffBox& box : parse_isobmff_boxes(payload.subspan(4))) {
    ByteCursor c(box.payload);
    std::uint32_t from = 0;
    std::uint16_t count = 0;
    if (!read_id(c, wide, from) || !c.u16(count)) return std::nullopt;
    // One source with two targets gives two references: from 3 with targets 1 and 2 becomes 3 to 1
    // and 3 to 2, both with the child box's type.
    for (std::uint16_t i = 0; i < count; ++i) {
      std::uint32_t to = 0;
      if (!read_id(c, wide, to)) return std::nullopt;
      references.push_back({box.boxType, from, to});
    }
  }
  return references;
}

std::optional<std::vector<IpmaEntry>> parse_ipma_box(ByteSpan payload) {
  if (payload.size() < 8) return std::nullopt;
  const bool wide_ids = payload[0] != 0;
  const bool wide_indices = (payload[3] & 1u) != 0;
  const std::uint32_t count = load_be32(payload.data() + 4);
  ByteCursor c(payload.subspan(8));
  std::vector<IpmaEntry> entries;
  // The count comes from the file and reserves nothing; one that is too large ends at the first
  // failed read.
  for (std::uint32_t i = 0; i < count; ++i) {
    IpmaEntry entry;
    std::uint8_t associations = 0;
    if (!read_id(c, wide_ids, entry.itemId) || !c.u8(associations)) return std::nullopt;
    for (std::uint8_t a = 0; a < associations; ++a) {
      PropertyAssociation association;
      if (wide_indices) {
        std::uint16_t v = 0;
        if (!c.u16(v)) return std::nullopt;
        association = {static_cast<std::uint32_t>(v & 0x7FFFu), (v & 0x8000u) != 0};
      } else {
        // The top bit is the essential flag and the other seven the index: 0x83 is property 3,
        // essential.
        std::uint8_t v = 0;
        if (!c.u8(v)) return std::nullopt;
        association = {static_cast<std::uint32_t>(v & 0x7Fu), (v & 0x80u) != 0};
      }
      entry.associations.push_back(association);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::uint8_t> write_box(std::string_view type, ByteSpan payload) {
  std::vector<std::uint8_t> box;
  box.reserve(8 + payload.size());
  bytes::put_u32_be(box, static_cast<std::uint32_t>(8 + payload.size()));
  // A type longer than four characters is cut, but a shorter one is not padded, so it must have
  // four.
  bytes::put_text(box, type.substr(0, 4));
  bytes::put_bytes(box, payload);
  return box;
}

std::vector<std::uint8_t> write_full_box(std::string_view type, std::uint8_t version,
                                         std::uint32_t flags, ByteSpan payload) {
  std::vector<std::uint8_t> box;
  box.reserve(12 + payload.size());
  bytes::put_u32_be(box, static_cast<std::uint32_t>(12 + payload.size()));
  bytes::put_text(box, type.substr(0, 4));
  box.push_back(version);
  // Flags go out as three bytes, high byte first; bits above the 24th are dropped.
  box.push_back(static_cast<std::uint8_t>(flags >> 16));
  box.push_back(static_cast<std::uint8_t>(flags >> 8));
  box.push_back(static_cast<std::uint8_t>(flags));
  bytes::put_bytes(box, payload);
  return box;
}

}  // namespace korvane
