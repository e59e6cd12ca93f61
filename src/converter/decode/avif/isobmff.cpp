/*
 * Parses the ISO base media boxes that AVIF is built from. ByteCursor reads big-endian fields with
 * bounds checks and IsobmffBoxWalker splits a range into boxes; the parse functions use them to
 * turn `iinf`, `iloc`, `iref` and `ipma` payloads into plain structs. read_item_data_limited then
 * joins the extents that parse_iloc_box listed, taking the bytes from a range reader or from
 * `idat`. Box payloads are views into the caller's bytes, which must outlive them.
 */
#include "converter/decode/avif/isobmff.h"

#include <algorithm>
#include <limits>

#include "text/utf8.h"

namespace korvane {

// --- ByteCursor ---

bool ByteCursor::u8(std::uint8_t& out) {
  // Like the other reads of this class, it checks the remaining bytes first and on failure changes
  // neither the output nor the position. Callers can therefore chain reads with || and stop at the
  // first that fails.
  if (remaining() < 1) return false;
  out = bytes_[pos_];
  pos_ += 1;
  return true;
}

bool ByteCursor::u16(std::uint16_t& out) {
  if (remaining() < 2) return false;
  out = load_be16(bytes_.data() + pos_);
  pos_ += 2;
  return true;
}

bool ByteCursor::u24(std::uint32_t& out) {
  if (remaining() < 3) return false;
  const std::uint8_t* p = bytes_.data() + pos_;
  out = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  pos_ += 3;
  return true;
}

bool ByteCursor::u32(std::uint32_t& out) {
  if (remaining() < 4) return false;
  out = load_be32(bytes_.data() + pos_);
  pos_ += 4;
  return true;
}

bool ByteCursor::u64(std::uint64_t& out) {
  if (remaining() < 8) return false;
  out = load_be64(bytes_.data() + pos_);
  pos_ += 8;
  return true;
}

bool ByteCursor::uint_n(unsigned size, std::uint64_t& out) {
  // Size 0 succeeds with value 0 and consumes nothing, which is how `iloc` fields of zero width
  // are read. The largest size a 4-bit width field can give is 15; beyond 8 bytes the leading ones
  // are shifted out.
  if (size > 15 || remaining() < size) return false;
  std::uint64_t value = 0;
  for (unsigned i = 0; i < size; ++i) value = (value << 8) | bytes_[pos_ + i];  // low 64 bits kept
  out = value;
  pos_ += size;
  return true;
}

bool ByteCursor::fourcc(FourCC& out) {
  if (remaining() < 4) return false;
  out = FourCC::at(bytes_.data() + pos_);
  pos_ += 4;
  return true;
}

bool ByteCursor::skip(std::size_t count) {
  if (remaining() < count) return false;
  pos_ += count;
  return true;
}

bool ByteCursor::take(std::size_t count, ByteSpan& out) {
  if (remaining() < count) return false;
  out = bytes_.subspan(pos_, count);
  pos_ += count;
  return true;
}

// --- boxes ---

std::optional<IsobmffBox> IsobmffBoxWalker::next() {
  const std::size_t n = range_.size();
  // The n < 8 test has to come first, since n - 8 would wrap for a shorter range. Once done_ is
  // set, every later call answers none.
  if (done_ || n < 8 || pos_ > n - 8) {
    done_ = true;
    return std::nullopt;
  }
  const std::uint8_t* p = range_.data() + pos_;
  const std::uint32_t small_size = load_be32(p);
  std::uint64_t size = small_size;
  std::size_t header = 8;
  // Size 0 means that the box runs to the end of the range. Size 1 means that a 64-bit size
  // follows the type, which makes the header 16 bytes long.
  if (small_size == 0) {
    size = n - pos_;
  } else if (small_size == 1) {
    if (n - pos_ < 16) {
      done_ = true;
      return std::nullopt;
    }
    size = load_be64(p + 8);
    header = 16;
  }
  // A size below the header would wrap the payload length, and one beyond the range would reach
  // outside it. After this test size is at most n - pos_, so the casts to size_t lose nothing and
  // pos_ moves on by at least 8.
  if (size < header || size > n - pos_) {
    done_ = true;
    return std::nullopt;
  }
  IsobmffBox box;
  box.boxType = FourCC::at(p + 4);
  box.offset = pos_;
  box.headerSize = header;
  box.payload = range_.subspan(pos_ + header, static_cast<std::size_t>(size) - header);
  pos_ += static_cast<std::size_t>(size);
  return box;
}

// A malformed box only ends the list: the boxes before it are returned, with no sign that the walk
// stopped early.
std::vector<IsobmffBox> parse_isobmff_boxes(ByteSpan range) {
  std::vector<IsobmffBox> boxes;
  IsobmffBoxWalker walker(range);
  while (auto box = walker.next()) boxes.push_back(*box);
  return boxes;
}

std::optional<IsobmffBox> find_isobmff_box(ByteSpan range, FourCC type) {
  IsobmffBoxWalker walker(range);
  while (auto box = walker.next()) {
    if (box->boxType == type) return box;
  }
  return std::nullopt;
}

std::optional<FullBoxHeader> read_full_box_header(ByteSpan payload) {
  ByteCursor c(payload);
  FullBoxHeader h;
  if (!c.u8(h.version) || !c.u24(h.flags)) return std::nullopt;
  h.body = c.rest();
  return h;
}

// --- item boxes ---

namespace {

// An item ID (or count) stored in 16 bits, or in 32 bits when `wide`.
bool read_id(ByteCursor& c, bool wide, std::uint32_t& out) {
  if (wide) return c.u32(out);
  std::uint16_t id16 = 0;
  if (!c.u16(id16)) return false;
  out = id16;
  return true;
}

// The text of bytes up to (not including) a zero byte at or after `from`, or none when no
// zero byte follows.
std::optional<std::size_t> find_zero(ByteSpan bytes, std::size_t from) {
  // The answer is an index counted from the start of `bytes`, not from `from`. A `from` past the
  // end gives none.
  for (std::size_t i = from; i < bytes.size(); ++i) {
    if (bytes[i] == 0) return i;
  }
  return std::nullopt;
}

// The content type of a `mime` entry whose item type ends at `after_type`.
std::optional<std::string> mime_content_type(ByteSpan entry, std::size_t after_type) {
  // The item name comes first and then the content type, each ended by a zero. With after_type 12
  // and a one-letter name, the zero is at 13 and the content type starts at 14.
  const auto name_end = find_zero(entry, after_type);
  if (!name_end || *name_end + 1 >= entry.size()) return std::nullopt;
  const std::size_t start = *name_end + 1;
  const auto type_end = find_zero(entry, start);
  if (!type_end) return std::nullopt;
  std::string_view raw(reinterpret_cast<const char*>(entry.data() + start), *type_end - start);
  return text::utf8_lossy(raw);
}

}  // namespace

// --- iinf ---

std::optional<std::uint32_t> primary_item_id(ByteSpan meta_children) {
  const auto pitm = find_isobmff_box(meta_children, "pitm");
  if (!pitm) return std::nullopt;
  const auto header = read_full_box_header(pitm->payload);
  if (!header) return std::nullopt;
  ByteCursor c(header->body);
  std::uint64_t id = 0;
  // The ID has 16 bits in version 0 and 32 bits later, so the cast below drops nothing.
  if (!c.uint_n(header->version == 0 ? 2 : 4, id)) return std::nullopt;
  return static_cast<std::uint32_t>(id);
}

std::optional<std::vector<IsobmffItemInfo>> parse_iinf_box(ByteSpan payload) {
  if (payload.size() < 4) return std::nullopt;
  // The entry count lies in the skipped bytes and is not read. The walker finds the entries by
  // their box sizes, so a count that disagrees has no effect.
  const std::size_t children_start = payload[0] == 0 ? 6 : 8;
  if (payload.size() < children_start) return std::nullopt;

  std::vector<IsobmffItemInfo> items;
  IsobmffBoxWalker walker(payload.subspan(children_start));
  while (auto box = walker.next()) {
    if (!(box->boxType == "infe")) continue;
    const ByteSpan entry = box->payload;
    // An `infe` that is too short fails the whole list, while one of another version is only left
    // out.
    if (entry.size() < 4) return std::nullopt;
    const std::uint8_t version = entry[0];
    IsobmffItemInfo info;
    info.flags = (std::uint32_t{entry[1]} << 16) | (std::uint32_t{entry[2]} << 8) | entry[3];
    // The type follows version and flags (4), the ID (2 or 4) and a 2-byte protection index: 4 + 2
    // + 2 = 8 for version 2, and 10 for version 3.
    std::size_t type_pos = 0;
    if (version == 2) {
      if (entry.size() < 6) return std::nullopt;
      info.itemId = load_be16(entry.data() + 4);
      type_pos = 8;
    } else if (version == 3) {
      if (entry.size() < 8) return std::nullopt;
      info.itemId = load_be32(entry.data() + 4);
      type_pos = 10;
    } else {
      continue;
    }
    if (entry.size() < type_pos + 4) return std::nullopt;
    info.itemType = FourCC::at(entry.data() + type_pos);
    if (info.itemType == "mime") info.contentType = mime_content_type(entry, type_pos + 4);
    items.push_back(std::move(info));
  }
  return items;
}

// --- iloc ---

std::optional<std::vector<IsobmffItemLocation>> parse_iloc_box(ByteSpan payload) {
  if (payload.size() < 6) return std::nullopt;
  const std::uint8_t version = payload[0];
  // Two bytes hold four field widths, each counted in bytes: 0x44 0x00 means 4-byte offsets and
  // lengths, no base offset and no index. Version 0 does not define the last one, so it is taken
  // as 0.
  const unsigned offset_size = payload[4] >> 4;
  const unsigned length_size = payload[4] & 0x0F;
  const unsigned base_offset_size = payload[5] >> 4;
  const unsigned index_size = version >= 1 ? (payload[5] & 0x0F) : 0;
  ByteCursor c(payload.subspan(6));
  std::uint32_t item_count = 0;
  if (!read_id(c, version >= 2, item_count)) return std::nullopt;

  std::vector<IsobmffItemLocation> items;
  std::size_t total_extents = 0;
  for (std::uint32_t i = 0; i < item_count; ++i) {
    IsobmffItemLocation item;
    if (!read_id(c, version >= 2, item.itemId)) return std::nullopt;
    if (version >= 1) {
      std::uint16_t method = 0;
      if (!c.u16(method)) return std::nullopt;
      item.constructionMethod = static_cast<std::uint8_t>(method & 0x0F);
    }
    std::uint64_t base_offset = 0;
    std::uint16_t extent_count = 0;
    // The 2 bytes skipped are the data reference index, so extents are treated as lying in this
    // file whatever it says.
    if (!c.skip(2) || !c.uint_n(base_offset_size, base_offset) || !c.u16(extent_count)) {
      return std::nullopt;
    }
    total_extents += extent_count;
    // The sum covers all items and is checked before the reserve. When all widths are 0 an extent
    // uses no input, so the cursor would not run out and only this limit bounds the list.
    if (total_extents > kIlocExtentLimit) return std::nullopt;
    item.extents.reserve(extent_count);
    for (std::uint16_t e = 0; e < extent_count; ++e) {
      std::uint64_t ignored_index = 0;
      std::uint64_t offset = 0;
      std::uint64_t length = 0;
      if (!c.uint_n(index_size, ignored_index) || !c.uint_n(offset_size, offset) ||
          !c.uint_n(length_size, length)) {
        return std::nullopt;
      }
      // Tested before the addition, so that base plus offset cannot wrap round to a low position.
      if (offset > std::numeric_limits<std::uint64_t>::max() - base_offset) return std::nullopt;
      item.extents.push_back(ItemExtent{base_offset + offset, length});
    }
    items.push_back(std::move(item));
  }
  return items;
}

// --- iref, ipma ---

std::optional<std::vector<ItemReference>> parse_iref_box(ByteSpan payload) {
  if (payload.size() < 4) return std::nullopt;
  const bool wide = payload[0] != 0;
  std::vector<ItemReference> references;
  // Each child box holds one source item and its targets, flattened here to one entry per target:
  // a box from item 2 to items 1 and 3 gives two entries with the same type.
  for (const IsobmffBox& box : parse_isobmff_boxes(payload.subspan(4))) {
    ByteCursor c(box.payload);
    std::uint32_t from = 0;
    std::uint16_t count = 0;
    if (!read_id(c, wide, from) || !c.u16(count)) return std::nullopt;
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
  // The count is not used to reserve memory. Each entry takes at least 3 bytes, so a count that is
  // too large fails when the cursor runs out.
  const std::uint32_t count = load_be32(payload.data() + 4);
  ByteCursor c(payload.subspan(8));
  std::vector<IpmaEntry> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    IpmaEntry entry;
    std::uint8_t associations = 0;
    if (!read_id(c, wide_ids, entry.itemId) || !c.u8(associations)) return std::nullopt;
    for (std::uint8_t a = 0; a < associations; ++a) {
      PropertyAssociation association;
      // The top bit marks the property as essential and the other bits are its index: 0x8003 in
      // the wide form and 0x83 in the narrow one both give index 3, essential.
      if (wide_indices) {
        std::uint16_t v = 0;
        if (!c.u16(v)) return std::nullopt;
        association = {static_cast<std::uint32_t>(v & 0x7FFFu), (v & 0x8000u) != 0};
      } else {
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

std::optional<std::vector<IpmaEntry>> parse_all_ipma_boxes(ByteSpan iprp_payload, bool& repeated) {
  // Stays unset until an `ipma` has been parsed, so a payload without one answers none and not an
  // empty list.
  std::optional<std::vector<IpmaEntry>> all;
  IsobmffBoxWalker boxes(iprp_payload);
  while (auto box = boxes.next()) {
    if (!(box->boxType == "ipma")) continue;
    auto entries = parse_ipma_box(box->payload);
    if (!entries) return std::nullopt;
    if (!all) all.emplace();
    for (IpmaEntry& entry : *entries) {
      // Items already added from the same box count too. `repeated` is set here but never cleared,
      // so the caller must start it at false to tell this case from the other empty answers.
      const bool seen = std::any_of(all->begin(), all->end(), [&](const IpmaEntry& e) { return e.itemId == entry.itemId; });
      if (seen) {
        repeated = true;
        return std::nullopt;
      }
      all->push_back(std::move(entry));
    }
  }
  return all;
}

std::vector<IsobmffBox> ItemProperties::of(std::uint32_t item_id) const {
  std::vector<IsobmffBox> out;
  for (const IpmaEntry& entry : associations) {
    if (entry.itemId != item_id) continue;
    for (const PropertyAssociation& a : entry.associations) {
      // Indices count from 1 and 0 stands for no property, so index 3 picks properties[2]. An
      // index past the end is dropped without failing the item.
      if (a.index >= 1 && a.index <= properties.size()) out.push_back(properties[a.index - 1]);
    }
    break;
  }
  return out;
}

// --- item data ---

std::optional<ByteBlock> read_item_data_limited(const std::vector<IsobmffItemLocation>& locations,
                                                std::optional<ByteSpan> idat,
                                                const ByteRangeReader& reader, std::uint32_t item_id,
                                                std::uint64_t max_length) {
  const auto it = std::find_if(locations.begin(), locations.end(),
                               [&](const IsobmffItemLocation& l) { return l.itemId == item_id; });
  if (it == locations.end() || it->extents.empty()) return std::nullopt;

  std::uint64_t total = 0;
  for (const ItemExtent& e : it->extents) {
    // total never exceeds max_length, so the subtraction cannot wrap. With a limit of 100 and 60
    // already counted, an extent of 50 is refused because 50 > 40.
    if (e.length > max_length - total) return std::nullopt;  // also catches a 64-bit overflow
    total += e.length;
  }
  if (total == 0) return std::nullopt;
  // Method 0 counts offsets from the start of the file and method 1 from the start of the `idat`
  // payload. Offsets into another item (method 2) are not supported.
  if (it->constructionMethod != 0 && it->constructionMethod != 1) return std::nullopt;
  if (it->constructionMethod == 1 && !idat) return std::nullopt;

  ByteBlock data;
  data.reserve(static_cast<std::size_t>(total));
  for (const ItemExtent& e : it->extents) {
    if (e.length == 0) continue;
    if (it->constructionMethod == 0) {
      auto bytes = reader ? reader(e.offset, e.length) : std::nullopt;
      // A missing reader or a short read fails the whole item, so the result never has a gap.
      if (!bytes || bytes->size() != e.length) return std::nullopt;
      data.insert(data.end(), bytes->begin(), bytes->end());
    } else {
      // The offset is tested first so that the subtraction cannot wrap. In an `idat` of 12 bytes,
      // offset 8 with length 5 fails because 5 > 4.
      if (e.offset > idat->size() || e.length > idat->size() - e.offset) return std::nullopt;
      const auto part = idat->subspan(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.length));
      data.insert(data.end(), part.begin(), part.end());
    }
  }
  return data;
}

ByteRangeReader buffer_range_reader(ByteSpan buffer) {
  // The lambda captures the view and not the bytes, so the buffer must live as long as the reader.
  // The blocks it returns are copies.
  return [buffer](std::uint64_t offset, std::uint64_t length) -> std::optional<ByteBlock> {
    if (offset > buffer.size() || length > buffer.size() - offset) return std::nullopt;
    const auto begin = buffer.begin() + static_cast<std::ptrdiff_t>(offset);
    return ByteBlock(begin, begin + static_cast<std::ptrdiff_t>(length));
  };
}

std::optional<ByteBlock> read_item_data(const std::vector<IsobmffItemLocation>& locations,
                                        std::optional<ByteSpan> idat, const ByteRangeReader& reader,
                                        std::uint32_t item_id) {
  return read_item_data_limited(locations, idat, reader, item_id, kIsobmffReadLimit);
}

}  // namespace korvane
