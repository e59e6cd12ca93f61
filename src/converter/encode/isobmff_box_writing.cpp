/*
 * Serialises boxes into fresh byte vectors, big-endian size first, so that the result of one call
 * can serve as the payload of the next and boxes nest from the inside out.
 */
#include "converter/encode/isobmff_box_writing.h"

#include "converter/encode/byte_writing.h"

namespace korvane {

std::vector<std::uint8_t> write_box(std::string_view type, ByteSpan payload) {
  std::vector<std::uint8_t> box;
  box.reserve(8 + payload.size());
  bytes::put_u32_be(box, static_cast<std::uint32_t>(8 + payload.size()));
  // The size above counts exactly four type bytes, so a type must have at least four characters.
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
  // Flags go out high byte first, and bits above the low 24 are dropped.
  box.push_back(static_cast<std::uint8_t>(flags >> 16));
  box.push_back(static_cast<std::uint8_t>(flags >> 8));
  box.push_back(static_cast<std::uint8_t>(flags));
  bytes::put_bytes(box, payload);
  return box;
}

}  // namespace korvane
