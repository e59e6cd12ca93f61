/*
 * Rebuilds the container around already coded AVIF data so that metadata can be added, without
 * touching the coded bytes. The file is read into an AvifLayout of views, the new property and
 * items are appended to it, the limits are checked, and a whole new file is written from it. Since
 * the layout only views the large data, the encoder's file, the given blocks and the new colour
 * box must outlive the write. A step that fails leads back to the original bytes, so half-added
 * metadata never gets out.
 */
#include "converter/encode/avif_metadata.h"

#include <algorithm>
#include <array>
#include <string>

#include "converter/decode/avif/isobmff.h"
#include "converter/encode/isobmff_box_writing.h"
#include "converter/encode/byte_writing.h"

namespace korvane {

namespace {

// Item counts and IDs are written as 16 bits, and put_u16_be would silently drop anything higher.
constexpr std::uint32_t kMaxItems = 65535;
constexpr std::uint32_t kMaxId = 65535;
constexpr std::size_t kMaxProperties = 127;  // associations are written with 7-bit indices
constexpr std::size_t kMaxAssociations = 255;
// Box sizes and item offsets are written as 32 bits, so the new file must stay below 4 GiB.
constexpr std::uint64_t kFileLimit = std::uint64_t{1} << 32;

// An Exif item starts with a 32-bit offset to the TIFF header; zero puts the header right behind
// these four bytes. The array is static, so a view of it stays valid.
constexpr std::array<std::uint8_t, 4> kExifOffsetPrefix = {0, 0, 0, 0};

// One item of the rewritten file; its data are views into the encoder's file or the given
// blocks, copied once into the new file.
struct AvifItem {
  std::uint32_t id = 0;
  FourCC type;
  std::uint32_t flags = 0;
  std::optional<std::string> contentType;
  std::vector<ByteSpan> data;
  // Must equal the sum of the piece sizes, because the written offsets are derived from it.
  std::uint64_t length = 0;
  std::vector<PropertyAssociation> associations;
};

// Associations name properties by position, so existing properties keep their order and new ones
// go at the end.
struct AvifLayout {
  ByteSpan ftyp;
  std::vector<AvifItem> items;
  std::vector<ByteSpan> properties;  // complete property boxes
  std::vector<ItemReference> references;
  std::uint32_t primaryId = 0;
};

std::optional<IsobmffBox> first_child(const std::vector<IsobmffBox>& boxes, FourCC type) {
  for (const auto& box : boxes) {
    if (box.boxType == type) return box;
  }
  return std::nullopt;
}

// The property boxes of `ipco` as raw ranges that cover its payload exactly, each with a
// plain 32-bit size (a 64-bit or to-the-end size could not be copied in front of new ones).
std::optional<std::vector<ByteSpan>> split_properties(ByteSpan ipco) {
  std::vector<ByteSpan> properties;
  std::size_t pos = 0;
  for (const IsobmffBox& box : parse_isobmff_boxes(ipco)) {
    // Boxes of 20 and 16 bytes must start at 0 and 20 and end at 36, the payload's size; a gap or
    // leftover bytes give none.
    if (box.offset != pos || box.headerSize != 8 || load_be32(ipco.data() + pos) == 0) return std::nullopt;
    properties.push_back(ipco.subspan(pos, box.size()));
    pos += box.size();
  }
  if (pos != ipco.size()) return std::nullopt;
  return properties;
}

// Reads the encoder's file into items, properties and references; none when its shape is
// not the expected one.
std::optional<AvifLayout> read_layout(ByteSpan file) {
  AvifLayout layout;
  const auto top = parse_isobmff_boxes(file);
  const auto ftyp = first_child(top, "ftyp");
  // The `ftyp` box is copied whole to the front of the new file, so it must already stand there.
  if (!ftyp || ftyp->offset != 0 || ftyp->headerSize != 8 || ftyp->size() > file.size()) return std::nullopt;
  layout.ftyp = file.subspan(0, ftyp->size());

  const auto meta = first_child(top, "meta");
  if (!meta || meta->payload.size() < 4) return std::nullopt;
  const auto children = parse_isobmff_boxes(meta->payload.subspan(4));

  const auto pitm = first_child(children, "pitm");
  if (!pitm || pitm->payload.size() < 4) return std::nullopt;
  // Version 0 has a 16-bit primary ID after the four header bytes, other versions a 32-bit one,
  // hence the minimum sizes of 6 and 8.
  if (pitm->payload[0] == 0) {
    if (pitm->payload.size() < 6) return std::nullopt;
    layout.primaryId = load_be16(pitm->payload.data() + 4);
  } else {
    if (pitm->payload.size() < 8) return std::nullopt;
    layout.primaryId = load_be32(pitm->payload.data() + 4);
  }

  const auto iinf = first_child(children, "iinf");
  const auto iloc = first_child(children, "iloc");
  if (!iinf || !iloc) return std::nullopt;
  const auto infos = parse_iinf_box(iinf->payload);
  const auto locations = parse_iloc_box(iloc->payload);
  if (!infos || !locations) return std::nullopt;
  // References are optional: an absent box leaves the list empty, while a malformed one refuses
  // the file.
  if (const auto iref = first_child(children, "iref")) {
    auto references = parse_iref_box(iref->payload);
    if (!references) return std::nullopt;
    layout.references = std::move(*references);
  }

  const auto iprp = first_child(children, "iprp");
  if (!iprp) return std::nullopt;
  const auto iprp_children = parse_isobmff_boxes(iprp->payload);
  const auto ipco = first_child(iprp_children, "ipco");
  const auto ipma = first_child(iprp_children, "ipma");
  if (!ipco || !ipma) return std::nullopt;
  const auto entries = parse_ipma_box(ipma->payload);
  if (!entries) return std::nullopt;
  auto properties = split_properties(ipco->payload);
  if (!properties) return std::nullopt;
  layout.properties = std::move(*properties);

  std::uint64_t total = 0;
  for (const IsobmffItemInfo& info : *infos) {
    const auto location = std::find_if(locations->begin(), locations->end(),
                                       [&](const IsobmffItemLocation& l) { return l.itemId == info.itemId; });
    // Only method 0 gives offsets from the start of the file; with another method the views below
    // would cover the wrong bytes.
    if (location == locations->end() || location->constructionMethod != 0) return std::nullopt;
    AvifItem item;
    item.id = info.itemId;
    item.type = info.itemType;
    item.flags = info.flags;
    item.contentType = info.contentType;
    for (const ItemExtent& extent : location->extents) {
      // Subtracting avoids the overflow that offset plus length could have: in a file of 1000
      // bytes, an extent of 300 may start at 700 at the latest.
      if (extent.length > file.size() || extent.offset > file.size() - extent.length) return std::nullopt;
      item.data.push_back(file.subspan(static_cast<std::size_t>(extent.offset),
                                       static_cast<std::size_t>(extent.length)));
      item.length += extent.length;
      total += extent.length;
      // The rewritten file could not hold more; stop before gathering further views.
      if (total >= kFileLimit) return std::nullopt;
    }
    // An extent of length 0 would mean "the whole file" to a reader.
    if (item.length == 0) return std::nullopt;
    const auto entry = std::find_if(entries->begin(), entries->end(),
                                    [&](const IpmaEntry& e) { return e.itemId == info.itemId; });
    if (entry != entries->end()) {
      for (const PropertyAssociation& association : entry->associations) {
        // Indices are 1-based, so with five properties 1 to 5 pass and 0 is refused.
        if (association.index < 1 || association.index > layout.properties.size()) return std::nullopt;
      }
      item.associations = entry->associations;
    }
    layout.items.push_back(std::move(item));
  }
  return layout;
}

// Writes a version 2 entry, whose ID has 16 bits. The text fields end in a zero byte, and the
// content type is present for `mime` items only.
std::vector<std::uint8_t> build_infe(const AvifItem& item) {
  std::vector<std::uint8_t> payload;
  bytes::put_u16_be(payload, item.id);
  bytes::put_u16_be(payload, 0);  // item protection index
  payload.insert(payload.end(), item.type.bytes.begin(), item.type.bytes.end());
  payload.push_back(0);  // empty item name
  if (item.type == "mime") {
    if (item.contentType) bytes::put_text(payload, *item.contentType);
    payload.push_back(0);
  }
  return write_full_box("infe", 2, item.flags, payload);
}

// Must pass before write_layout runs, which narrows IDs, counts and indices without checking them
// again.
bool within_limits(const AvifLayout& layout) {
  if (layout.items.size() > kMaxItems || layout.properties.size() > kMaxProperties) return false;
  if (layout.primaryId > kMaxId) return false;
  for (const AvifItem& item : layout.items) {
    if (item.id > kMaxId || item.associations.size() > kMaxAssociations) return false;
  }
  for (const ItemReference& reference : layout.references) {
    if (reference.fromId > kMaxId || reference.toId > kMaxId) return false;
  }
  return true;
}

// The new file, or none when it would reach 4 GiB.
std::optional<std::vector<std::uint8_t>> write_layout(const AvifLayout& layout) {
  std::vector<std::uint8_t> hdlr_payload;
  bytes::put_zeros(hdlr_payload, 4);  // pre_defined
  bytes::put_text(hdlr_payload, "pict");
  bytes::put_zeros(hdlr_payload, 12 + 1);  // reserved, empty name
  const auto hdlr = write_full_box("hdlr", 0, 0, hdlr_payload);

  std::vector<std::uint8_t> pitm_payload;
  bytes::put_u16_be(pitm_payload, layout.primaryId);
  const auto pitm = write_full_box("pitm", 0, 0, pitm_payload);

  std::vector<std::uint8_t> iinf_payload;
  bytes::put_u16_be(iinf_payload, static_cast<std::uint32_t>(layout.items.size()));
  for (const AvifItem& item : layout.items) bytes::put_bytes(iinf_payload, build_infe(item));
  const auto iinf = write_full_box("iinf", 0, 0, iinf_payload);

  std::vector<std::uint8_t> iref;
  if (!layout.references.empty()) {
    std::vector<std::uint8_t> iref_payload;
    for (const ItemReference& reference : layout.references) {
      std::vector<std::uint8_t> ids;
      bytes::put_u16_be(ids, reference.fromId);
      bytes::put_u16_be(ids, 1);
      bytes::put_u16_be(ids, reference.toId);
      bytes::put_bytes(iref_payload, write_box(reference.type.text(), ids));
    }
    iref = write_full_box("iref", 0, 0, iref_payload);
  }

  std::vector<std::uint8_t> ipco_payload;
  for (const ByteSpan property : layout.properties) bytes::put_bytes(ipco_payload, property);
  std::vector<std::uint8_t> ipma_payload;
  // Must count exactly the items that the loop below does not skip, or a reader would expect the
  // wrong number of entries.
  const auto associated = static_cast<std::uint32_t>(std::count_if(
      layout.items.begin(), layout.items.end(), [](const AvifItem& item) { return !item.associations.empty(); }));
  bytes::put_u32_be(ipma_payload, associated);
  for (const AvifItem& item : layout.items) {
    if (item.associations.empty()) continue;
    bytes::put_u16_be(ipma_payload, item.id);
    ipma_payload.push_back(static_cast<std::uint8_t>(item.associations.size()));
    for (const PropertyAssociation& association : item.associations) {
      // Property 3 becomes 0x83 when essential and 0x03 otherwise.
      ipma_payload.push_back(static_cast<std::uint8_t>((association.essential ? 0x80u : 0u) |
                                                       (association.index & 0x7Fu)));
    }
  }
  std::vector<std::uint8_t> iprp_payload = write_box("ipco", ipco_payload);
  bytes::put_bytes(iprp_payload, write_full_box("ipma", 0, 0, ipma_payload));
  const auto iprp = write_box("iprp", iprp_payload);

  const std::uint64_t item_count = layout.items.size();
  // `iloc` holds absolute file offsets that depend on its own size, so the size is computed before
  // the box is built: a 12-byte full header, 2 bytes of field widths, a 2-byte count and 14 bytes
  // per item, which is 58 for three items. A change to the fields written below must change these
  // numbers too.
  const std::uint64_t iloc_size = 16 + 14 * item_count;
  const std::uint64_t meta_size =
      12 + hdlr.size() + pitm.size() + iloc_size + iinf.size() + iref.size() + iprp.size();
  // The 8 is the `mdat` header: an `ftyp` of 32 bytes and a `meta` of 400 put the first data byte
  // at 440.
  const std::uint64_t data_start = layout.ftyp.size() + meta_size + 8;
  std::uint64_t data_length = 0;
  for (const AvifItem& item : layout.items) data_length += item.length;
  if (data_start + data_length >= kFileLimit) return std::nullopt;

  std::vector<std::uint8_t> iloc_payload;
  iloc_payload.reserve(static_cast<std::size_t>(iloc_size - 12));
  iloc_payload.push_back(0x44);  // 4-byte offsets and lengths
  iloc_payload.push_back(0x00);  // no base offset
  bytes::put_u16_be(iloc_payload, static_cast<std::uint32_t>(item_count));
  std::uint64_t offset = data_start;
  for (const AvifItem& item : layout.items) {
    bytes::put_u16_be(iloc_payload, item.id);
    bytes::put_u16_be(iloc_payload, 0);  // data reference index
    bytes::put_u16_be(iloc_payload, 1);  // one extent
    bytes::put_u32_be(iloc_payload, static_cast<std::uint32_t>(offset));
    bytes::put_u32_be(iloc_payload, static_cast<std::uint32_t>(item.length));
    // Items follow one another without gaps: from 440, lengths of 1000 and 50 give offsets 440 and
    // 1440. The `mdat` loop must keep this order.
    offset += item.length;
  }
  const auto iloc = write_full_box("iloc", 0, 0, iloc_payload);

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(data_start + data_length));
  bytes::put_bytes(out, layout.ftyp);
  bytes::put_u32_be(out, static_cast<std::uint32_t>(meta_size));
  bytes::put_text(out, "meta");
  bytes::put_zeros(out, 4);  // version 0, flags 0
  // These must be the boxes summed in `meta_size`; one added only here would shift the data away
  // from its offsets.
  for (const ByteSpan box : {ByteSpan(hdlr), ByteSpan(pitm), ByteSpan(iloc), ByteSpan(iinf), ByteSpan(iref),
                             ByteSpan(iprp)}) {
    bytes::put_bytes(out, box);
  }
  bytes::put_u32_be(out, static_cast<std::uint32_t>(8 + data_length));
  bytes::put_text(out, "mdat");
  for (const AvifItem& item : layout.items) {
    for (const ByteSpan piece : item.data) bytes::put_bytes(out, piece);
  }
  return out;
}

}  // namespace

EncodedOutput add_avif_metadata(std::vector<std::uint8_t> file, std::optional<ByteView> exif,
                                std::optional<ByteView> icc, std::optional<ByteView> xmp) {
  exif = given(exif);
  icc = given(icc);
  xmp = given(xmp);
  // Moves the file out, so each use must return at once.
  const auto plain = [&]() { return EncodedOutput{std::move(file)}; };

  auto layout = read_layout(file);
  if (!layout) return plain();
  const auto primary = std::find_if(layout->items.begin(), layout->items.end(),
                                    [&](const AvifItem& item) { return item.id == layout->primaryId; });
  if (primary == layout->items.end()) return plain();
  std::uint32_t largest_id = 0;
  for (const AvifItem& item : layout->items) largest_id = std::max(largest_id, item.id);
  // New IDs must stay within 16 bits; the limits below refuse anything larger.
  std::uint64_t next_id = std::uint64_t{largest_id} + 1;

  // Declared outside the block because the layout keeps only a view of it until the new file is
  // written.
  std::vector<std::uint8_t> colr;
  if (icc) {
    if (icc->size() > kFileLimit - 12) return plain();
    std::vector<std::uint8_t> payload;
    payload.reserve(4 + icc->size());
    bytes::put_text(payload, "prof");
    bytes::put_bytes(payload, *icc);
    colr = write_box("colr", payload);
    layout->properties.push_back(colr);
    // After the append, the property count is the new property's 1-based index: with five before,
    // it is 6. This must come before append_item, whose push_back can reallocate the items and
    // leave `primary` dangling.
    primary->associations.push_back({static_cast<std::uint32_t>(layout->properties.size()), false});
  }
  const std::uint32_t primary_id = layout->primaryId;
  const auto append_item = [&](FourCC type, std::optional<std::string> content_type,
                               std::vector<ByteSpan> data) {
    AvifItem item;
    // Capped before the cast so that an ID past 32 bits cannot wrap to a small one; the check
    // below then refuses it.
    item.id = static_cast<std::uint32_t>(std::min<std::uint64_t>(next_id, 0xFFFFFFFFu));
    ++next_id;
    item.type = type;
    item.contentType = std::move(content_type);
    for (const ByteSpan piece : data) item.length += piece.size();
    item.data = std::move(data);
    layout->references.push_back({FourCC("cdsc"), item.id, primary_id});
    layout->items.push_back(std::move(item));
  };
  // The offset prefix and the block stay two pieces: 100 bytes of EXIF make an item of 104.
  if (exif) append_item("Exif", std::nullopt, {ByteSpan(kExifOffsetPrefix), *exif});
  if (xmp) append_item("mime", std::string("application/rdf+xml"), {*xmp});

  // Checks the last ID in use: with 2 as the largest, EXIF takes 3 and XMP 4, so next_id is 5 and
  // 4 is compared.
  if (next_id - 1 > kMaxId || !within_limits(*layout)) return plain();
  auto rewritten = write_layout(*layout);
  if (!rewritten) return plain();

  EncodedOutput out{std::move(*rewritten)};
  out.exifEmbedded = exif.has_value();
  out.iccEmbedded = icc.has_value();
  out.xmpEmbedded = xmp.has_value();
  return out;
}

}  // namespace korvane
