/*
 * Checks how Exif, XMP and ICC blocks are added to a finished AVIF file by rewriting its boxes.
 * parse_avif reads a file back through the shared container reader into a ParsedAvif, and build
 * writes small files from a SynthAvif description, so that a test can bend one detail of the
 * structure. The tests then expect add_avif_metadata either to embed the blocks and keep the
 * existing items, references and properties, or to return the input bytes unchanged. Further tests
 * read the quantizer back from the AV1 data with dav1d, feed randomly damaged files to the
 * rewrite, and pin the basic box writers.
 */
#include <cstring>
#include <random>

#include <dav1d/dav1d.h>
#include <gtest/gtest.h>

#include "converter/decode/avif/avif_metadata.h"
#include "converter/decode/avif/isobmff.h"
#include "converter/encode/avif_encoder.h"
#include "converter/encode/isobmff_box_writing.h"
#include "converter/encode/avif_metadata.h"
#include "converter/encode/avif_settings.h"
#include "encode_test_support.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::fixture_bytes;
using test::fixture_picture;
using test::save;
using test::TempDir;
using test::tool_output;
using test::view;
using Bytes = std::vector<std::uint8_t>;

// Big-endian, as box fields are. Higher bits are dropped silently: 70000 would be written as 4464,
// so larger ids need put32.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFFu);
}
// Writes no terminating zero; callers that need an empty or terminated string push the zero
// themselves.
void put_text(Bytes& b, std::string_view t) { b.insert(b.end(), t.begin(), t.end()); }
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// --- reading a file back with the shared container reader ---

struct ParsedAvif {
  // The whole box with its header, unlike hdlr_payload, which leaves the header out.
  Bytes ftyp;
  std::vector<std::string> top_types;
  std::vector<std::string> meta_types;
  Bytes hdlr_payload;
  // Stays 0xFF when the file has no iloc box, so that it cannot be mistaken for version 0.
  std::uint8_t iloc_version = 0xFF;
  // The byte that packs two field widths, offset size in the high half and length size in the low
  // half: 0x44 means four bytes for both.
  std::uint8_t iloc_sizes = 0;
  std::uint32_t primary = 0;
  std::vector<IsobmffItemInfo> items;
  std::vector<IsobmffItemLocation> locations;
  std::vector<ItemReference> references;
  // Complete boxes, headers included, in file order. Associations count from 1, so index 1 is
  // properties[0].
  std::vector<Bytes> properties;
  std::vector<IpmaEntry> associations;
  // A copy of the input, so item_data still works when the caller's bytes are gone.
  Bytes file;

  // Collects an item's bytes through its extents, whose offsets count from the start of the file.
  // An extent past the end or an unknown id gives an empty result, so an empty vector does not by
  // itself prove that the item exists.
  Bytes item_data(std::uint32_t id) const {
    const auto data = read_item_data(locations, std::nullopt,
                                     [&](std::uint64_t offset, std::uint64_t length) -> std::optional<ByteBlock> {
                                       if (offset + length > file.size()) return std::nullopt;
                                       return ByteBlock(file.begin() + static_cast<std::ptrdiff_t>(offset),
                                                        file.begin() + static_cast<std::ptrdiff_t>(offset + length));
                                     },
                                     id);
    return data ? *data : Bytes{};
  }
  // The pointer refers into associations and is valid as long as that vector is left alone. Null
  // means the item has no entry in ipma.
  const IpmaEntry* entry(std::uint32_t id) const {
    for (const auto& e : associations) {
      if (e.itemId == id) return &e;
    }
    return nullptr;
  }
};

// Makes no test assertions of its own: a missing box, or a list that does not parse, leaves the
// field at its default, and the calling test notices through its own expectations.
ParsedAvif parse_avif(const Bytes& file) {
  ParsedAvif p;
  p.file = file;
  const ByteSpan all(file);
  for (const auto& box : parse_isobmff_boxes(all)) p.top_types.push_back(box.boxType.text());
  const auto ftyp = find_isobmff_box(all, "ftyp");
  // Copies from the start of the file, which relies on ftyp being the first box.
  if (ftyp) p.ftyp.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(ftyp->size()));
  const auto meta = find_isobmff_box(all, "meta");
  if (!meta) return p;
  // meta is a full box, so its children start after four bytes of version and flags.
  const ByteSpan children = meta->payload.subspan(4);
  for (const auto& box : parse_isobmff_boxes(children)) p.meta_types.push_back(box.boxType.text());
  if (const auto hdlr = find_isobmff_box(children, "hdlr")) p.hdlr_payload.assign(hdlr->payload.begin(), hdlr->payload.end());
  // Skips version and flags and reads a 16-bit id, the version 0 form of pitm.
  if (const auto pitm = find_isobmff_box(children, "pitm")) p.primary = load_be16(pitm->payload.data() + 4);
  if (const auto iinf = find_isobmff_box(children, "iinf")) p.items = parse_iinf_box(iinf->payload).value_or(p.items);
  if (const auto iloc = find_isobmff_box(children, "iloc")) {
    p.iloc_version = iloc->payload[0];
    p.iloc_sizes = iloc->payload[4];
    p.locations = parse_iloc_box(iloc->payload).value_or(p.locations);
  }
  if (const auto iref = find_isobmff_box(children, "iref")) p.references = parse_iref_box(iref->payload).value_or(p.references);
  if (const auto iprp = find_isobmff_box(children, "iprp")) {
    if (const auto ipco = find_isobmff_box(iprp->payload, "ipco")) {
      for (const auto& box : parse_isobmff_boxes(ipco->payload)) {
        // box.offset counts from the start of the ipco payload, not from the start of the file,
        // because that payload is what was parsed.
        const auto start = ipco->payload.begin() + static_cast<std::ptrdiff_t>(box.offset);
        p.properties.emplace_back(start, start + static_cast<std::ptrdiff_t>(box.size()));
      }
    }
    if (const auto ipma = find_isobmff_box(iprp->payload, "ipma")) {
      p.associations = parse_ipma_box(ipma->payload).value_or(p.associations);
    }
  }
  return p;
}

// --- building small files of any shape ---

struct SynthItem {
  std::uint32_t id;
  std::string type;
  Bytes data;
  // Each index counts from 1 into SynthAvif::properties. Nothing checks it, so tests can also
  // write 0 or an index past the list.
  std::vector<PropertyAssociation> associations;
};

// Becomes one reference box with all its targets. An empty target list is allowed and writes a
// count of 0.
struct SynthReference {
  std::string type;
  std::uint32_t from;
  std::vector<std::uint32_t> to;
};

struct SynthAvif {
  // The data is filler, not AV1, so these files suit the container code but cannot be decoded.
  // Tests that need a real picture start from encode_avif.
  std::vector<SynthItem> items = {{1, "av01", Bytes(20, 0xAB), {{1, false}, {2, true}}}};
  std::vector<Bytes> properties = {
      write_box("ispe", Bytes{0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 8}),
      write_box("av1C", Bytes{0x81, 0, 0, 0})};
  std::vector<SynthReference> references;
  std::uint32_t primary = 1;
  std::uint8_t construction_method = 0;
  // Decides the width of the ids in iref: 16 bits for version 0, otherwise 32.
  std::uint8_t iref_version = 0;
  // Raw bytes placed behind the last property, for data that does not form a box.
  Bytes ipco_trailing;
  bool with_pitm = true;
  bool with_ipma = true;
  std::uint64_t extent_shift = 0;  // added to every extent offset
};

// Builds the meta box twice, because iloc needs file offsets that depend on the size of meta
// itself. The offsets are fixed 32-bit fields, so the first pass, made with a start of 0, already
// has the final size. For the default description ftyp takes 20 bytes and meta 195, and the mdat
// header adds 8, so the item data starts at 223 and the file ends at 243.
Bytes build(const SynthAvif& s) {
  const auto ftyp = write_box("ftyp", Bytes{'a', 'v', 'i', 'f', 0, 0, 0, 0, 'm', 'i', 'f', '1'});
  auto meta_with_offsets = [&](std::uint32_t data_start) {
    Bytes hdlr;
    put32(hdlr, 0);
    put_text(hdlr, "pict");
    // Twelve reserved bytes and the terminator of an empty name.
    hdlr.resize(hdlr.size() + 13, 0);
    Bytes pitm;
    put16(pitm, s.primary);
    // Four-byte offsets and lengths, and no base offset or extent index. The per-item fields
    // written below depend on these widths.
    Bytes iloc = {0x44, 0x00};
    put16(iloc, static_cast<std::uint32_t>(s.items.size()));
    // The shift is applied once and carried along by the running offset, so it moves every item. A
    // shift of 1000 puts the default item at 1223, well past the end of the 243-byte file.
    std::uint64_t offset = data_start + s.extent_shift;
    for (const auto& item : s.items) {
      put16(iloc, item.id);
      // This field exists from iloc version 1 on, which is why the box is written with that
      // version below. After it come a data reference index of 0, meaning this same file, and an
      // extent count of 1.
      put16(iloc, s.construction_method);
      put16(iloc, 0);
      put16(iloc, 1);
      put32(iloc, static_cast<std::uint32_t>(offset));
      put32(iloc, static_cast<std::uint32_t>(item.data.size()));
      offset += item.data.size();
    }
    Bytes iinf;
    put16(iinf, static_cast<std::uint32_t>(s.items.size()));
    for (const auto& item : s.items) {
      Bytes infe;
      put16(infe, item.id);
      // No protection; the type follows, and then the zero byte of an empty name.
      put16(infe, 0);
      put_text(infe, item.type);
      infe.push_back(0);
      append(iinf, write_full_box("infe", 2, 0, infe));
    }
    Bytes iref;
    for (const auto& r : s.references) {
      Bytes ref;
      auto id = [&](std::uint32_t v) { s.iref_version == 0 ? put16(ref, v) : put32(ref, v); };
      id(r.from);
      put16(ref, static_cast<std::uint32_t>(r.to.size()));
      for (auto to : r.to) id(to);
      append(iref, write_box(r.type, ref));
    }
    Bytes ipco;
    for (const auto& p : s.properties) append(ipco, p);
    append(ipco, s.ipco_trailing);
    Bytes ipma;
    put32(ipma, static_cast<std::uint32_t>(s.items.size()));
    for (const auto& item : s.items) {
      put16(ipma, item.id);
      // The count is a single byte, so an item can hold at most 255 associations.
      ipma.push_back(static_cast<std::uint8_t>(item.associations.size()));
      for (const auto& a : item.associations) {
        // One byte for each association: the top bit marks it essential and seven bits hold the
        // index, so {2, true} becomes 0x82 and 127 is the largest index this form can hold.
        ipma.push_back(static_cast<std::uint8_t>((a.essential ? 0x80 : 0) | (a.index & 0x7F)));
      }
    }
    Bytes iprp = write_box("ipco", ipco);
    if (s.with_ipma) append(iprp, write_full_box("ipma", 0, 0, ipma));
    Bytes meta;
    append(meta, write_full_box("hdlr", 0, 0, hdlr));
    if (s.with_pitm) append(meta, write_full_box("pitm", 0, 0, pitm));
    append(meta, write_full_box("iloc", 1, 0, iloc));
    append(meta, write_full_box("iinf", 0, 0, iinf));
    if (!s.references.empty()) append(meta, write_full_box("iref", s.iref_version, 0, iref));
    append(meta, write_box("iprp", iprp));
    return write_full_box("meta", 0, 0, meta);
  };
  const Bytes probe = meta_with_offsets(0);
  // The 8 is the header of the mdat box, which stands between meta and the first item's data.
  const auto data_start = static_cast<std::uint32_t>(ftyp.size() + probe.size() + 8);
  Bytes file = ftyp;
  append(file, meta_with_offsets(data_start));
  Bytes mdat;
  // Same order as the loop that assigned the offsets in iloc; the two must stay in step.
  for (const auto& item : s.items) append(mdat, item.data);
  append(file, write_box("mdat", mdat));
  return file;
}

const Bytes kExif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
const Bytes kXmp = {'<', 'x', ':', 'x', 'm', 'p', 'm', 'e', 't', 'a', '/', '>'};
// Filler, not a real profile. The rewrite embeds it all the same, so these tests exercise the
// container and not the content of the profile.
const Bytes kIcc(200, 0x11);

// Offers all three blocks at once, so a file that is refused for one of them shows whether the
// other two were held back as well.
EncodedOutput add_all(const Bytes& file) {
  return add_avif_metadata(file, view(kExif), view(kIcc), view(kXmp));
}

TEST(AvifMetadata, RealEncoderFileCarriesExifXmpAndIcc) {
  TempDir dir;
  const auto exif = fixture_bytes("encode-exif-mm.bin");
  const auto xmp = fixture_bytes("encode-packet.xmp");
  const auto icc = test::srgb_icc_profile();
  const Picture picture = fixture_picture("encode-alpha.pam");
  auto plain_result = encode_avif(picture, 70, 9, false, {});
  ASSERT_TRUE(plain_result.ok());
  const Bytes plain = plain_result->bytes;
  const auto out = add_avif_metadata(plain, view(exif), view(icc), view(xmp));
  ASSERT_TRUE(out.exifEmbedded && out.iccEmbedded && out.xmpEmbedded);
  EXPECT_FALSE(out.iptcEmbedded);

  const ParsedAvif before = parse_avif(plain);
  const ParsedAvif after = parse_avif(out.bytes);
  ASSERT_EQ(before.items.size(), 2u) << "colour and alpha items";
  EXPECT_EQ(after.top_types, (std::vector<std::string>{"ftyp", "meta", "mdat"}));
  EXPECT_EQ(after.meta_types, (std::vector<std::string>{"hdlr", "pitm", "iloc", "iinf", "iref", "iprp"}));
  EXPECT_EQ(after.ftyp, before.ftyp);
  EXPECT_EQ(after.primary, before.primary);

  // New items are numbered from the largest existing id, so it is collected while the old items
  // are compared.
  std::uint32_t largest = 0;
  for (std::size_t i = 0; i < before.items.size(); ++i) {
    EXPECT_EQ(after.items[i].itemId, before.items[i].itemId);
    EXPECT_EQ(after.items[i].itemType, before.items[i].itemType);
    EXPECT_EQ(after.items[i].flags, before.items[i].flags);
    // The data has moved inside the file, since meta grew in front of it. Reading it through each
    // file's own iloc shows that the offsets were adjusted to match.
    EXPECT_EQ(after.item_data(before.items[i].itemId), before.item_data(before.items[i].itemId));
    largest = std::max(largest, before.items[i].itemId);
  }
  ASSERT_EQ(after.items.size(), 4u);
  EXPECT_EQ(after.items[2].itemId, largest + 1);
  EXPECT_EQ(after.items[2].itemType, FourCC("Exif"));
  // An Exif item begins with a 32-bit offset to the TIFF header, here 0 because the header follows
  // directly.
  Bytes exif_item = {0, 0, 0, 0};
  append(exif_item, exif);
  EXPECT_EQ(after.item_data(largest + 1), exif_item);
  EXPECT_EQ(after.items[3].itemId, largest + 2);
  EXPECT_EQ(after.items[3].itemType, FourCC("mime"));
  EXPECT_EQ(after.items[3].contentType, "application/rdf+xml");
  EXPECT_EQ(after.item_data(largest + 2), xmp);

  // The encoder's references (the alpha item's auxl), then the two metadata references.
  ASSERT_EQ(after.references.size(), before.references.size() + 2);
  for (std::size_t i = 0; i < before.references.size(); ++i) {
    EXPECT_EQ(after.references[i].type, before.references[i].type);
    EXPECT_EQ(after.references[i].fromId, before.references[i].fromId);
    EXPECT_EQ(after.references[i].toId, before.references[i].toId);
  }
  // The old references come first, so the two new ones sit right behind them, Exif before XMP.
  const auto& exif_ref = after.references[before.references.size()];
  const auto& xmp_ref = after.references[before.references.size() + 1];
  EXPECT_EQ(exif_ref.type, FourCC("cdsc"));
  EXPECT_EQ(exif_ref.fromId, largest + 1);
  EXPECT_EQ(exif_ref.toId, before.primary);
  EXPECT_EQ(xmp_ref.type, FourCC("cdsc"));
  EXPECT_EQ(xmp_ref.fromId, largest + 2);

  // Properties kept in order, the profile appended and associated last, not essential.
  ASSERT_EQ(after.properties.size(), before.properties.size() + 1);
  for (std::size_t i = 0; i < before.properties.size(); ++i) EXPECT_EQ(after.properties[i], before.properties[i]);
  Bytes colr = {'p', 'r', 'o', 'f'};
  append(colr, icc);
  EXPECT_EQ(after.properties.back(), write_box("colr", colr));
  const IpmaEntry* primary_before = before.entry(before.primary);
  const IpmaEntry* primary_after = after.entry(after.primary);
  ASSERT_TRUE(primary_before && primary_after);
  ASSERT_EQ(primary_after->associations.size(), primary_before->associations.size() + 1);
  // Indices count from 1, so the last property's index equals the number of properties.
  EXPECT_EQ(primary_after->associations.back().index, after.properties.size());
  EXPECT_FALSE(primary_after->associations.back().essential);
  // Metadata items have no properties and get no ipma entry.
  EXPECT_EQ(after.entry(largest + 1), nullptr);

  // What other readers see.
  const auto path = save(dir.path(), "meta.avif", out.bytes);
  const std::string info = tool_output({"avifdec", "--info", path.string()});
  EXPECT_NE(info.find("ICC Profile    : Present"), std::string::npos) << info;
  EXPECT_NE(info.find("XMP Metadata   : Present"), std::string::npos) << info;
  EXPECT_NE(info.find("Exif Metadata  : Present"), std::string::npos) << info;
  EXPECT_NE(info.find("Alpha          : Not premultiplied"), std::string::npos) << info;
  // With -s3 exiftool prints bare values, one per line in the order asked for, which is what the
  // expected text relies on.
  const std::string tags = tool_output({"exiftool", "-s3", "-Make", "-XMP-dc:Title", "-ProfileDescription", path.string()});
  EXPECT_EQ(tags, "KorvaneTest\nKorvane encoder test\nsRGB built-in\n");
  const auto plain_path = save(dir.path(), "plain.avif", plain);
  test::run_process({"avifdec", path.string(), (dir / "meta.png").string()});
  test::run_process({"avifdec", plain_path.string(), (dir / "plain.png").string()});
  // No two differing pictures reach 1000 dB, so this demands that both files decode to identical
  // pixels.
  EXPECT_GE(test::psnr(dir / "plain.png", dir / "meta.png"), 1000.0);

  // And our own metadata reader.
  const auto meta = find_isobmff_box(ByteSpan(out.bytes), "meta");
  ASSERT_TRUE(meta);
  // The reader asks for ranges by file offset, so the callback serves them from the whole output
  // and not from the meta payload.
  const auto items = read_isobmff_meta_items(meta->payload, [&](std::uint64_t offset, std::uint64_t length) {
    return std::optional<ByteBlock>(ByteBlock(out.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                              out.bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)));
  });
  ASSERT_TRUE(items);
  EXPECT_EQ(items->exif, exif);
  EXPECT_EQ(items->xmp, xmp);
  EXPECT_EQ(items->icc, icc);
}

TEST(AvifMetadata, OnlyXmpTakesTheFirstFreeId) {
  SynthAvif s;
  // Leaves a gap between ids 1 and 7. The new item gets 8, one above the largest, and the gap is
  // not filled.
  s.items.push_back({7, "av01", Bytes(5, 1), {{1, false}}});
  const auto out = add_avif_metadata(build(s), std::nullopt, std::nullopt, view(kXmp));
  ASSERT_TRUE(out.xmpEmbedded);
  EXPECT_FALSE(out.exifEmbedded || out.iccEmbedded);
  const ParsedAvif after = parse_avif(out.bytes);
  ASSERT_EQ(after.items.size(), 3u);
  EXPECT_EQ(after.items[2].itemId, 8u);
  EXPECT_EQ(after.item_data(8), kXmp);
  EXPECT_EQ(after.item_data(7), Bytes(5, 1));
}

TEST(AvifMetadata, OnlyIptcRebuildsTheFileWithNothingEmbedded) {
  TempDir dir;
  const Bytes iptc = {1, 2, 3};
  EncodeMetadata metadata;
  metadata.iptc = view(iptc);
  const Picture picture = fixture_picture("encode-photo.pam");
  auto plain = encode_avif(picture, 60, 9, false, {});
  auto rebuilt = encode_avif(picture, 60, 9, false, metadata);
  ASSERT_TRUE(plain.ok() && rebuilt.ok());
  // IPTC is not stored in the file, so its flag stays false as well; yet a non-empty block is
  // enough to start the rewrite, and the bytes differ from the plain encode.
  EXPECT_FALSE(rebuilt->exifEmbedded || rebuilt->iccEmbedded || rebuilt->xmpEmbedded || rebuilt->iptcEmbedded);
  EXPECT_NE(rebuilt->bytes, plain->bytes);
  const ParsedAvif after = parse_avif(rebuilt->bytes);
  // Expected handler box: version and flags, a zero field, the type, then reserved bytes and an
  // empty name, 25 bytes in all.
  Bytes hdlr = {0, 0, 0, 0, 0, 0, 0, 0, 'p', 'i', 'c', 't'};
  hdlr.resize(hdlr.size() + 13, 0);
  EXPECT_EQ(after.hdlr_payload, hdlr);
  // The rewrite writes its own iloc in version 0 with four-byte offsets and lengths.
  EXPECT_EQ(after.iloc_version, 0);
  EXPECT_EQ(after.iloc_sizes, 0x44);
  const auto path = save(dir.path(), "iptc.avif", rebuilt->bytes);
  const auto plain_path = save(dir.path(), "plain.avif", plain->bytes);
  test::run_process({"avifdec", path.string(), (dir / "a.png").string()});
  test::run_process({"avifdec", plain_path.string(), (dir / "b.png").string()});
  EXPECT_GE(test::psnr(dir / "a.png", dir / "b.png"), 1000.0);
}

TEST(AvifMetadata, EmptyBlocksCountAsAbsentAndLeaveTheEncodersFile) {
  const Bytes empty;
  const Picture picture = test::solid_picture(PixelKind::Rgb8, 16, 16, {3, 100, 200});
  auto plain = encode_avif(picture, 60, 9, false, {});
  // The blocks are present but have no bytes, which must act like passing no metadata at all, with
  // no rewrite.
  auto with_empty = encode_avif(picture, 60, 9, false, EncodeMetadata{view(empty), view(empty), view(empty), view(empty)});
  ASSERT_TRUE(plain.ok() && with_empty.ok());
  EXPECT_EQ(with_empty->bytes, plain->bytes);
}

TEST(AvifMetadata, PropertyCountLimitOf127) {
  SynthAvif s;
  while (s.properties.size() < 126) s.properties.push_back(write_box("free", Bytes{1}));
  // The profile becomes property 127, the last index that fits the seven bits of an association.
  const auto fits = add_avif_metadata(build(s), std::nullopt, view(kIcc), std::nullopt);
  EXPECT_TRUE(fits.iccEmbedded);
  EXPECT_EQ(parse_avif(fits.bytes).properties.size(), 127u);

  s.properties.push_back(write_box("free", Bytes{2}));
  const Bytes file = build(s);
  const auto full = add_avif_metadata(file, view(kExif), view(kIcc), view(kXmp));
  // The profile would need index 128. Nothing is embedded then, not even the Exif and XMP blocks
  // that would have fitted: the rewrite is all or nothing.
  EXPECT_FALSE(full.exifEmbedded || full.iccEmbedded || full.xmpEmbedded);
  EXPECT_EQ(full.bytes, file);
  // Without a profile to add, 127 properties are fine.
  EXPECT_TRUE(add_avif_metadata(file, view(kExif), std::nullopt, std::nullopt).exifEmbedded);
}

TEST(AvifMetadata, AReferenceToTwoItemsBecomesTwoBoxes) {
  SynthAvif s;
  s.items.push_back({2, "av01", Bytes(3, 2), {}});
  s.items.push_back({3, "av01", Bytes(3, 3), {}});
  // One box with two targets. The rewrite splits it, so with the new cdsc for Exif there are three
  // boxes, and the targets keep their order.
  s.references.push_back({"auxl", 1, {2, 3}});
  const auto out = add_avif_metadata(build(s), view(kExif), std::nullopt, std::nullopt);
  ASSERT_TRUE(out.exifEmbedded);
  const ParsedAvif after = parse_avif(out.bytes);
  ASSERT_EQ(after.references.size(), 3u);
  EXPECT_EQ(after.references[0].type, FourCC("auxl"));
  EXPECT_EQ(after.references[0].toId, 2u);
  EXPECT_EQ(after.references[1].type, FourCC("auxl"));
  EXPECT_EQ(after.references[1].toId, 3u);
  EXPECT_EQ(after.references[2].type, FourCC("cdsc"));
  // Each written box holds exactly one target.
  const auto meta = find_isobmff_box(ByteSpan(out.bytes), "meta");
  const auto iref = find_isobmff_box(meta->payload.subspan(4), "iref");
  const auto boxes = parse_isobmff_boxes(iref->payload.subspan(4));
  ASSERT_EQ(boxes.size(), 3u);
  for (const auto& box : boxes) {
    // Six bytes are a 16-bit source id, a 16-bit count and one 16-bit target id.
    EXPECT_EQ(box.payload.size(), 6u);
    EXPECT_EQ(load_be16(box.payload.data() + 2), 1u);
  }
}

TEST(AvifMetadata, FilesOfAnotherShapeAreReturnedUnchanged) {
  struct Case {
    const char* name;
    // Changes the description before the file is built, while damage edits the finished bytes. A
    // null function skips that stage.
    std::function<void(SynthAvif&)> shape;
    std::function<void(Bytes&)> damage;
  };
  // Each case departs from the default file, which has two properties, so index 3 is the first one
  // past the list. In the case with 255 associations the count byte is still valid; the profile
  // would be number 256 and no longer fit.
  const std::vector<Case> cases = {
      {"no pitm", [](SynthAvif& s) { s.with_pitm = false; }, nullptr},
      {"no ipma", [](SynthAvif& s) { s.with_ipma = false; }, nullptr},
      {"item data in idat", [](SynthAvif& s) { s.construction_method = 1; }, nullptr},
      {"extent past the end", [](SynthAvif& s) { s.extent_shift = 1000; }, nullptr},
      {"property index 0", [](SynthAvif& s) { s.items[0].associations.push_back({0, false}); }, nullptr},
      {"property index past the list", [](SynthAvif& s) { s.items[0].associations.push_back({3, false}); }, nullptr},
      {"trailing bytes in ipco", [](SynthAvif& s) { s.ipco_trailing = {0, 0, 0}; }, nullptr},
      {"64-bit property header",
       [](SynthAvif& s) {
         // A size field of 1 announces a 64-bit size after the type: 17 is the 16-byte header plus
         // one byte of payload.
         s.properties.push_back(Bytes{0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 17, 9});
       },
       nullptr},
      {"property sized to the end",
       [](SynthAvif& s) { s.properties.push_back(Bytes{0, 0, 0, 0, 'f', 'r', 'e', 'e', 9}); }, nullptr},
      {"primary item missing", [](SynthAvif& s) { s.primary = 9; }, nullptr},
      {"reference id above 16 bits",
       [](SynthAvif& s) {
         // Version 1 is needed for 32-bit ids; in version 0 the writer would cut 70000 down to
         // another id and the case would test something else.
         s.iref_version = 1;
         s.references.push_back({"cdsc", 70000, {1}});
       },
       nullptr},
      {"256 associations with the profile",
       [](SynthAvif& s) {
         while (s.items[0].associations.size() < 255) s.items[0].associations.push_back({1, false});
       },
       nullptr},
      {"malformed iref",
       [](SynthAvif& s) { s.references.push_back({"dimg", 1, {}}); },
       [](Bytes& file) {
         // Cut the reference box's count field short by renaming its size: find "dimg".
         for (std::size_t i = 4; i + 4 <= file.size(); ++i) {
           // Looks for the type, which stands right behind the 32-bit size. Starting at 4
           // guarantees that the size lies in front of it, and the byte before the type is its
           // lowest.
           if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(i), file.begin() + static_cast<std::ptrdiff_t>(i + 4), "dimg")) {
             file[i - 1] = 9;  // size 9: only one payload byte for the 16-bit from ID and the count
             break;
           }
         }
       }},
      {"not starting with ftyp", nullptr, [](Bytes& file) { file[4] = 'x'; }},
  };
  for (const auto& c : cases) {
    SynthAvif s;
    if (c.shape) c.shape(s);
    Bytes file = build(s);
    if (c.damage) c.damage(file);
    const auto out = add_all(file);
    EXPECT_FALSE(out.exifEmbedded || out.iccEmbedded || out.xmpEmbedded || out.iptcEmbedded) << c.name;
    // Comparing the whole file makes sure that no half-finished rewrite is returned.
    EXPECT_EQ(out.bytes, file) << c.name;
  }
  // The undamaged shape is rewritten.
  EXPECT_TRUE(add_all(build(SynthAvif{})).exifEmbedded);
}

// The base quantizer index of an AV1 still picture, read by dav1d; -1 when it cannot decode.
int base_quantizer_index(const Bytes& obus) {
  Dav1dSettings settings;
  dav1d_default_settings(&settings);
  // One thread and a frame delay of 1 make dav1d hand out the picture without waiting for more
  // input.
  settings.n_threads = 1;
  settings.max_frame_delay = 1;
  Dav1dContext* context = nullptr;
  if (dav1d_open(&context, &settings) != 0) return -1;
  Dav1dData data{};
  // dav1d allocates the buffer and owns it through data, so it is released by unreferencing data
  // and not by freeing the pointer.
  std::uint8_t* buffer = dav1d_data_create(&data, obus.size());
  std::memcpy(buffer, obus.data(), obus.size());
  Dav1dPicture picture{};
  int index = -1;
  if (dav1d_send_data(context, &data) == 0) {
    // dav1d_get_picture can ask to be called again before a picture is ready; the bound keeps
    // undecodable data from looping forever.
    for (int attempt = 0; attempt < 16; ++attempt) {
      if (dav1d_get_picture(context, &picture) == 0) {
        // Read before the picture is released, because the frame header belongs to it.
        index = picture.frame_hdr->quant.yac;
        dav1d_picture_unref(&picture);
        break;
      }
    }
  }
  // Frees whatever input the decoder has not taken over; after a full send there is nothing left
  // to free.
  dav1d_data_unref(&data);
  dav1d_close(&context);
  return index;
}

TEST(AvifEncoderQuantizer, TheEncoderWritesTheNearestStepForColourAndAlpha) {
  const Picture picture = fixture_picture("encode-alpha.pam");
  const struct {
    std::uint8_t quality;
    int colour_index;  // the formula's quantizer, then the nearest encoder step
    int alpha_index;
  } cases[] = {{80, 120, 120}, {95, 32, 32}, {40, 172, 120}, {100, 0, 0}};
  for (const auto& c : cases) {
    // Checks the formula before the encoder, so a failure shows which side moved. Quality 95 gives
    // quantizer 33, step 8 and index 32; quality 40 gives 172, which is itself a step.
    EXPECT_EQ(aom_step_index(aom_quantizer_step(avif_quantizer_for_quality(c.quality))), c.colour_index);
    auto encoded = encode_avif(picture, c.quality, 9, false, {});
    ASSERT_TRUE(encoded.ok());
    const ParsedAvif parsed = parse_avif(encoded->bytes);
    std::uint32_t alpha_id = 0;
    for (const auto& r : parsed.references) {
      // The auxl reference runs from the alpha item to the picture it belongs to, so the source id
      // is the one wanted. The 0 set above means none was found.
      if (r.type == FourCC("auxl") && r.toId == parsed.primary) alpha_id = r.fromId;
    }
    ASSERT_NE(alpha_id, 0u);
    // These values come from the AV1 frame headers, so they show what the encoder really used, for
    // colour and alpha separately.
    EXPECT_EQ(base_quantizer_index(parsed.item_data(parsed.primary)), c.colour_index) << int{c.quality};
    EXPECT_EQ(base_quantizer_index(parsed.item_data(alpha_id)), c.alpha_index) << int{c.quality};
  }
}

TEST(AvifMetadata, DamagedMetaBoxesNeverBreakTheRewrite) {
  // Any byte of the meta box changed: the rewrite either falls back to the unchanged bytes
  // or gives a file whose item data all lie inside it.
  auto encoded = encode_avif(test::solid_picture(PixelKind::Rgba8, 8, 8, {1, 2, 3, 100}), 50, 10, false, {});
  ASSERT_TRUE(encoded.ok());
  const Bytes original = encoded->bytes;
  const auto meta = find_isobmff_box(ByteSpan(original), "meta");
  ASSERT_TRUE(meta);
  const std::size_t meta_end = meta->offset + meta->size();
  // A fixed seed makes the sequence of damaged files the same on every run, so a failing round can
  // be repeated.
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    Bytes damaged = original;
    const int changes = 1 + round % 3;
    for (int c = 0; c < changes; ++c) {
      // Positions start at 0, so the ftyp box in front of meta is hit as well.
      const std::size_t at = random() % meta_end;
      // Even rounds replace the byte with a random one, odd rounds flip a single bit, which keeps
      // the value close to valid and gets further into the parsing. A round makes one to three
      // such changes.
      damaged[at] = static_cast<std::uint8_t>(round % 2 == 0 ? random() : damaged[at] ^ (1u << (random() % 8)));
    }
    const auto out = add_all(damaged);
    // The Exif block is offered each time, so its flag tells whether the rewrite took place.
    if (!out.exifEmbedded) {
      EXPECT_EQ(out.bytes, damaged);
      continue;
    }
    const ParsedAvif parsed = parse_avif(out.bytes);
    for (const auto& location : parsed.locations) {
      for (const auto& extent : location.extents) EXPECT_LE(extent.offset + extent.length, out.bytes.size());
    }
  }
}

TEST(AvifItemBoxes, WriteBoxForms) {
  // The size counts the 8-byte header too: 8 + 1 = 9.
  EXPECT_EQ(write_box("free", Bytes{7}), (Bytes{0, 0, 0, 9, 'f', 'r', 'e', 'e', 7}));
  // A full box adds one byte of version and three of flags, so the size is 8 + 4 + 2 = 14, and the
  // flags 0x010203 come out as 1, 2, 3.
  EXPECT_EQ(write_full_box("pitm", 1, 0x010203, Bytes{0, 5}),
            (Bytes{0, 0, 0, 14, 'p', 'i', 't', 'm', 1, 1, 2, 3, 0, 5}));
}

}  // namespace
}  // namespace korvane
