/*
 * Puts together ISOBMFF data from the inside out: the put functions append big-endian numbers and
 * raw bytes to a buffer, box and full_box wrap a finished payload in its header, and the functions
 * named after box types build on those. Every helper returns its bytes by value, so results can be
 * nested freely. At the end, rebuild_avif takes a real file apart with the parser under test and
 * uses the same helpers to write it back with its property associations arranged differently.
 */
#pragma once

// Builds ISOBMFF boxes byte by byte for the container tests.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "converter/decode/avif/isobmff.h"

namespace korvane::test {

using Bytes = std::vector<std::uint8_t>;

// Keeps only the low byte of the value. The wider writers rely on this: put_u16 of 0x1234 passes
// 0x12 and then the whole 0x1234, of which 0x34 is stored.
inline void put_u8(Bytes& b, std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
inline void put_u16(Bytes& b, std::uint32_t v) {
  put_u8(b, v >> 8);
  put_u8(b, v);
}
inline void put_u32(Bytes& b, std::uint32_t v) {
  put_u16(b, v >> 16);
  put_u16(b, v & 0xFFFF);
}
inline void put_u64(Bytes& b, std::uint64_t v) {
  put_u32(b, static_cast<std::uint32_t>(v >> 32));
  put_u32(b, static_cast<std::uint32_t>(v));
}
inline void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void put_bytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Joins finished boxes as siblings; an empty part adds nothing.
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) put_bytes(out, p);
  return out;
}

// The size field counts its own 8 bytes of header, so a 4-byte payload gives 12. The type must be
// exactly four characters, which is not checked, or everything after it shifts.
inline Bytes box(const std::string& type, const Bytes& payload) {
  Bytes b;
  put_u32(b, static_cast<std::uint32_t>(payload.size() + 8));
  put_text(b, type);
  put_bytes(b, payload);
  return b;
}

// A full box starts its payload with one byte of version and three bytes of flags. Flags of 1 are
// written as 0, 0, 1.
inline Bytes full_box(const std::string& type, std::uint8_t version, std::uint32_t flags, const Bytes& body) {
  Bytes payload;
  put_u8(payload, version);
  put_u8(payload, flags >> 16);
  put_u16(payload, flags & 0xFFFF);
  put_bytes(payload, body);
  return box(type, payload);
}

// An `infe` of version 2 with an empty name, and a content type for `mime` items.
inline Bytes infe(std::uint16_t id, const std::string& type, const std::string& content_type = {}) {
  Bytes body;
  put_u16(body, id);
  // The item protection index; 0 means the item is not protected.
  put_u16(body, 0);
  put_text(body, type);
  // Ends the empty name. Readers look for this zero byte, so it is written even though there is no
  // text.
  put_u8(body, 0);
  if (type == "mime") {
    put_text(body, content_type);
    put_u8(body, 0);
  }
  return full_box("infe", 2, 0, body);
}

// Version 0 of this box has a 16-bit entry count; later versions use 32 bits.
inline Bytes iinf(std::initializer_list<Bytes> entries) {
  Bytes body;
  put_u16(body, static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) put_bytes(body, e);
  return full_box("iinf", 0, 0, body);
}

// Where an item's data lies. With method 0 the offset counts from the start of the file, with
// method 1 from the start of the `idat` payload.
struct TestExtent {
  std::uint32_t id;
  std::uint32_t offset;
  std::uint32_t length;
  std::uint8_t method = 0;
};

// A version-1 `iloc` with 4-byte offsets and lengths, one extent per item.
inline Bytes iloc(std::initializer_list<TestExtent> items) {
  Bytes body;
  // The two halves of this byte are the widths of the offset and length fields, 4 bytes each. The
  // zero byte after it gives the base offset and extent index no width, so neither is written
  // below.
  put_u8(body, 0x44);
  put_u8(body, 0x00);
  put_u16(body, static_cast<std::uint32_t>(items.size()));
  for (const auto& it : items) {
    put_u16(body, it.id);
    // The construction method is present from version 1 on, which is why the box is not written as
    // version 0.
    put_u16(body, it.method);
    put_u16(body, 0);  // data reference index
    put_u16(body, 1);  // extent count
    put_u32(body, it.offset);
    put_u32(body, it.length);
  }
  return full_box("iloc", 1, 0, body);
}

inline Bytes ispe(std::uint32_t w, std::uint32_t h) {
  Bytes body;
  put_u32(body, w);
  put_u32(body, h);
  return full_box("ispe", 0, 0, body);
}

// A plain box without version and flags, unlike `ispe`.
inline Bytes colr(const std::string& colour_type, const Bytes& data) {
  Bytes payload;
  put_text(payload, colour_type);
  put_bytes(payload, data);
  return box("colr", payload);
}

inline Bytes meta(std::initializer_list<Bytes> children) {
  Bytes body;
  for (const auto& c : children) put_bytes(body, c);
  return full_box("meta", 0, 0, body);
}

// Associations name a property by its place in `ipco`, counted from 1, so the order of the
// arguments decides the indices. Without an `ipma` argument the box holds the properties alone.
inline Bytes iprp(std::initializer_list<Bytes> properties, const Bytes& ipma = {}) {
  Bytes ipco_payload;
  for (const auto& p : properties) put_bytes(ipco_payload, p);
  return box("iprp", cat({box("ipco", ipco_payload), ipma}));
}

inline Bytes ftyp_avif() {
  Bytes payload;
  put_text(payload, "avif");
  put_u32(payload, 0);
  put_text(payload, "avifmif1miaf");
  return box("ftyp", payload);
}

// A TIFF header and an empty first directory.
inline Bytes tiny_tiff() { return Bytes{0x4D, 0x4D, 0x00, 0x2A, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0}; }

// The raw bytes of a box of a parsed range.
inline Bytes raw_box(ByteSpan range, const IsobmffBox& box) {
  // The box offset is relative to the range it was parsed from, so the same range must be passed
  // here. The copy includes the header.
  return Bytes(range.begin() + static_cast<std::ptrdiff_t>(box.offset),
               range.begin() + static_cast<std::ptrdiff_t>(box.offset + box.size()));
}

// An `ipma` (version 0, 16-bit property indices) of the given entries.
inline Bytes ipma(const std::vector<IpmaEntry>& entries) {
  // Item ids take 16 bits and the number of associations one byte, so an entry can hold at most
  // 255 of them.
  Bytes body;
  put_u32(body, static_cast<std::uint32_t>(entries.size()));
  for (const IpmaEntry& e : entries) {
    put_u16(body, e.itemId);
    put_u8(body, static_cast<std::uint32_t>(e.associations.size()));
    // The top bit marks an essential property and the other 15 hold the index: essential property
    // 3 becomes 0x8003.
    for (const PropertyAssociation& a : e.associations) put_u16(body, (a.essential ? 0x8000u : 0u) | a.index);
  }
  // Flag 1 announces 16-bit associations; without it a reader would take one byte for each.
  return full_box("ipma", 0, 1, body);
}

// How `rebuild_avif` places the property associations.
enum class IpmaLayout { OneBox, AlphaInSecondBox, AlphaRepeatedInSecondBox, NoAuxiliaryReference };

// A libavif file (`ftyp meta mdat`, items at file offsets) rebuilt with its item data in a
// new `mdat` and the associations laid out as asked: the alpha item's in a second `ipma` box
// as some encoders write them, repeated there (a damaged file), or with the `iref` that ties
// the alpha item to the picture left out.
inline Bytes rebuild_avif(const Bytes& file, IpmaLayout layout) {
  const ByteSpan whole(file);
  const auto ftyp = find_isobmff_box(whole, "ftyp");
  const auto meta_box = find_isobmff_box(whole, "meta");
  // Only these two boxes are looked for with care. The file must also have `iloc`, `iref` and
  // `iprp` with an `ipma`, which are used below without a check.
  if (!ftyp || !meta_box) return {};
  // Skips the version and flags of `meta`, a full box, to reach its child boxes.
  const ByteSpan children = meta_box->payload.subspan(4);
  const auto locations = parse_iloc_box(find_isobmff_box(children, "iloc")->payload).value();
  const auto refs = parse_iref_box(find_isobmff_box(children, "iref")->payload).value();
  const auto iprp_box = find_isobmff_box(children, "iprp");
  const auto entries = parse_ipma_box(find_isobmff_box(iprp_box->payload, "ipma")->payload).value();
  const auto auxl = std::find_if(refs.begin(), refs.end(), [](const ItemReference& r) { return r.type == "auxl"; });
  // An `auxl` reference points from the auxiliary item to the picture, so its source is the alpha
  // item. Without such a reference the id is 0.
  const std::uint32_t alpha_id = auxl == refs.end() ? 0 : auxl->fromId;

  std::vector<Bytes> item_data;
  const ByteRangeReader reader = [&](std::uint64_t offset, std::uint64_t length) -> std::optional<ByteBlock> {
    if (offset + length > file.size()) return std::nullopt;
    return ByteBlock(file.begin() + static_cast<std::ptrdiff_t>(offset),
                     file.begin() + static_cast<std::ptrdiff_t>(offset + length));
  };
  // The data is collected in the order of the locations, and build_meta pairs the two lists by
  // index.
  for (const IsobmffItemLocation& l : locations) item_data.push_back(read_item_data(locations, std::nullopt, reader, l.itemId).value());

  std::vector<IpmaEntry> first, second;
  for (const IpmaEntry& e : entries) {
    // The alpha item's entry moves to the second list, or goes into both for the repeated layout.
    // In the other two layouts every entry stays in the first list, and no second box is written.
    if (e.itemId == alpha_id && layout != IpmaLayout::OneBox && layout != IpmaLayout::NoAuxiliaryReference) {
      second.push_back(e);
      if (layout == IpmaLayout::AlphaRepeatedInSecondBox) first.push_back(e);
    } else {
      first.push_back(e);
    }
  }
  // The property list is copied unchanged, so the indices in the old associations still point at
  // the right properties.
  Bytes iprp_payload = raw_box(iprp_box->payload, *find_isobmff_box(iprp_box->payload, "ipco"));
  put_bytes(iprp_payload, ipma(first));
  if (!second.empty()) put_bytes(iprp_payload, ipma(second));

  // Keeps the child boxes in their order and replaces only `iloc` and `iprp`. It is a function of
  // the data position because it has to run twice.
  auto build_meta = [&](std::uint32_t data_start) {
    Bytes body;
    for (const IsobmffBox& child : parse_isobmff_boxes(children)) {
      if (child.boxType == "iloc") {
        Bytes iloc_body;
        put_u8(iloc_body, 0x44);
        put_u8(iloc_body, 0x00);
        put_u16(iloc_body, static_cast<std::uint32_t>(locations.size()));
        // Items lie one after another: with data at 300 and items of 50 and 20 bytes, the offsets
        // are 300 and 350.
        std::uint32_t offset = data_start;
        for (std::size_t i = 0; i < locations.size(); ++i) {
          put_u16(iloc_body, locations[i].itemId);
          // Method 0 (file offsets), data reference 0 and a single extent, even if the item had
          // several before, as its data has been joined.
          put_u16(iloc_body, 0);
          put_u16(iloc_body, 0);
          put_u16(iloc_body, 1);
          put_u32(iloc_body, offset);
          put_u32(iloc_body, static_cast<std::uint32_t>(item_data[i].size()));
          offset += static_cast<std::uint32_t>(item_data[i].size());
        }
        put_bytes(body, full_box("iloc", 1, 0, iloc_body));
      } else if (child.boxType == "iprp") {
        put_bytes(body, box("iprp", iprp_payload));
      } else if (!(child.boxType == "iref" && layout == IpmaLayout::NoAuxiliaryReference)) {
        // Other boxes are copied byte for byte. When the reference is to be left out, the whole
        // `iref` goes, with any other references in it.
        put_bytes(body, raw_box(children, child));
      }
    }
    return full_box("meta", 0, 0, body);
  };
  const Bytes ftyp_bytes = raw_box(whole, *ftyp);
  // The offsets depend on the size of `meta`, which contains them. Offsets have a fixed width, so
  // a trial build with 0 has the final size. The 8 added below steps over the `mdat` header: with
  // 32 bytes of `ftyp` and 400 of `meta`, the data starts at 440.
  const std::size_t meta_size = build_meta(0).size();
  Bytes mdat_payload;
  for (const Bytes& d : item_data) put_bytes(mdat_payload, d);
  return cat({ftyp_bytes, build_meta(static_cast<std::uint32_t>(ftyp_bytes.size() + meta_size + 8)),
              box("mdat", mdat_payload)});
}

}  // namespace korvane::test
