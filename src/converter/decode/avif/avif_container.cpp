/*
 * Walks the boxes of an AVIF file and takes out the coded data of the primary picture, its alpha
 * plane and its ICC profile, without decoding any AV1. Two entry points look for the first
 * top-level meta box, one in a file and one in a buffer, and pass its payload with a range reader
 * to the shared parser. The parser settles the primary item first, then its properties and size,
 * then its data, and last an alpha item that refers to it. A failure at any step ends the read
 * with a text; only the picture size check also sets the limit flag.
 */
#include "converter/decode/avif/avif_container.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "converter/decode/avif/avif_header.h"
#include "converter/decode/avif/isobmff_file.h"

namespace korvane {

namespace {

AvifContainerError fail(std::string text) { return AvifContainerError{std::move(text), false}; }

bool is_alpha_urn(ByteSpan auxc_payload) {
  // Full box: version and flags, then the auxiliary type as a zero-terminated text.
  if (auxc_payload.size() <= 4) return false;
  const ByteSpan text = auxc_payload.subspan(4);
  // Without a zero byte the text runs to the end of the payload and is compared as it stands.
  const auto end = std::find(text.begin(), text.end(), std::uint8_t{0});
  const std::string_view urn(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(end - text.begin()));
  return urn == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha" || urn == "urn:mpeg:hevc:2015:auxid:1";
}

// What the properties of one item say about it. A zero width, height or depth means that no
// property gave a value.
struct ItemFacts {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 0;
  bool alpha = false;
  std::optional<ByteBlock> icc;
};

// Folds the properties of an item into one record. The first ispe with a non-zero width and the
// first ICC profile are kept, while a later pixi or av1C overwrites an earlier one. A depth from
// pixi wins over one from av1C, whatever their order.
ItemFacts facts_of(const std::vector<IsobmffBox>& properties) {
  ItemFacts f;
  std::uint8_t pixi_depth = 0;
  std::uint8_t av1c_depth = 0;
  for (const IsobmffBox& p : properties) {
    const ByteSpan b = p.payload;
    // Four bytes of version and flags come first, then width and height as big-endian 32-bit
    // numbers, hence the 12 bytes.
    if (p.boxType == "ispe" && f.width == 0 && b.size() >= 12) {
      f.width = load_be32(b.data() + 4);
      f.height = load_be32(b.data() + 8);
    } else if (p.boxType == "pixi" && b.size() >= 6 && b[4] != 0) {
      // Byte 4 is the number of channels and byte 5 the depth of the first one; the depths of
      // further channels are not looked at.
      pixi_depth = b[5];
    } else if (p.boxType == "av1C" && b.size() >= 4) {
      // av1C has no version and flags in front. In byte 2, 0x40 marks high bit depth and 0x20
      // twelve bits: 0x60 gives 12, 0x40 gives 10, and without 0x40 the depth is 8.
      const bool high = (b[2] & 0x40) != 0;
      const bool twelve = (b[2] & 0x20) != 0;
      av1c_depth = high ? (twelve ? 12 : 10) : 8;
    } else if (p.boxType == "auxC") {
      f.alpha = f.alpha || is_alpha_urn(b);
    } else if (p.boxType == "colr" && !f.icc && b.size() > 4) {
      // The payload starts with a four-byte colour type. Only the two ICC types are kept, so a
      // colr box with plain colour codes (nclx) leaves the profile unset.
      const FourCC colour_type = FourCC::at(b.data());
      if (colour_type == "prof" || colour_type == "rICC") f.icc = ByteBlock(b.begin() + 4, b.end());
    }
  }
  f.depth = pixi_depth != 0 ? pixi_depth : av1c_depth;
  return f;
}

// Returns a pointer into the list, so the list must not change while the pointer is in use. With a
// repeated id the first entry wins.
const IsobmffItemInfo* find_item(const std::vector<IsobmffItemInfo>& items, std::uint32_t id) {
  const auto it = std::find_if(items.begin(), items.end(), [&](const IsobmffItemInfo& i) { return i.itemId == id; });
  return it == items.end() ? nullptr : &*it;
}


// Sizes the RGBA result: four channels of one byte, or of two bytes above 8 bits. An unknown depth
// of 0 counts as 8 bits here, and the decoder tests the size again with the depth it really finds.
std::uint64_t bytes_per_pixel(std::uint8_t depth) { return depth > 8 ? 8 : 4; }

}  // namespace

AvifContainerRead read_avif_container_meta(ByteSpan meta_payload, const ByteRangeReader& reader,
                                           std::uint64_t source_length) {
  if (meta_payload.size() < 4) return fail("AVIF meta box is too short");
  // meta is a full box, so its child boxes start after four bytes of version and flags.
  const ByteSpan children = meta_payload.subspan(4);

  const auto primary_id = primary_item_id(children);
  std::vector<IsobmffItemInfo> items;
  // A missing or damaged iinf leaves the list empty and so ends in the missing primary item error
  // below.
  if (const auto iinf = find_isobmff_box(children, "iinf")) {
    if (auto parsed = parse_iinf_box(iinf->payload)) items = std::move(*parsed);
  }
  const IsobmffItemInfo* primary = primary_id ? find_item(items, *primary_id) : nullptr;
  if (primary == nullptr) return fail("AVIF file has no primary item");
  if (!(primary->itemType == "av01")) {
    return fail(fmt::format("AVIF primary item of type '{}' is not supported", primary->itemType.text()));
  }

  ItemProperties props;
  {
    const auto iprp = find_isobmff_box(children, "iprp");
    const auto ipco = iprp ? find_isobmff_box(iprp->payload, "ipco") : std::nullopt;
    std::optional<std::vector<IpmaEntry>> associations;
    if (iprp) {
      bool repeated = false;
      associations = parse_all_ipma_boxes(iprp->payload, repeated);
      // Tested before the general failure below, so that a doubled listing gets its own message.
      if (repeated) return fail("AVIF item properties are damaged: an item's properties are listed twice");
    }
    if (!ipco || !associations) return fail("AVIF item properties could not be read");
    props.properties = parse_isobmff_boxes(ipco->payload);
    props.associations = std::move(*associations);
  }

  AvifCodedImage image;
  ItemFacts primary_facts = facts_of(props.of(primary->itemId));
  if (primary_facts.width == 0 || primary_facts.height == 0) return fail("AVIF primary item has no image size (ispe)");
  const std::uint64_t picture_bytes =
      std::uint64_t{primary_facts.width} * primary_facts.height * bytes_per_pixel(primary_facts.depth);
  if (picture_bytes > kPictureMemoryCeiling) {
    return AvifContainerError{fmt::format("AVIF picture of {}x{} pixels exceeds the memory limit",
                                          primary_facts.width, primary_facts.height),
                              true};
  }
  image.primary.width = primary_facts.width;
  image.primary.height = primary_facts.height;
  image.primary.declaredDepth = primary_facts.depth;
  image.icc = std::move(primary_facts.icc);

  std::vector<IsobmffItemLocation> locations;
  if (const auto iloc = find_isobmff_box(children, "iloc")) {
    if (auto parsed = parse_iloc_box(iloc->payload)) locations = std::move(*parsed);
  }
  // Items may keep their bytes inside the meta box, in idat, instead of elsewhere in the file;
  // this stays none when there is no such box.
  std::optional<ByteSpan> idat;
  if (const auto idat_box = find_isobmff_box(children, "idat")) idat = idat_box->payload;
  // Coded data is backed by the file's own bytes: no item can be longer than the file.
  const std::uint64_t coded_limit = std::min(source_length, kPictureMemoryCeiling);

  auto primary_data = read_item_data_limited(locations, idat, reader, primary->itemId, coded_limit);
  if (!primary_data) return fail("AVIF primary item data could not be read");
  image.primary.data = std::move(*primary_data);

  // The alpha plane: an `av01` item that is an auxiliary (`auxl`) of the primary item and
  // whose `auxC` names alpha.
  std::vector<ItemReference> refs;
  if (const auto iref = find_isobmff_box(children, "iref")) {
    if (auto parsed = parse_iref_box(iref->payload)) refs = std::move(*parsed);
  }
  // An auxl reference points from the auxiliary item to the picture, so fromId is the candidate.
  // Candidates that do not fit are passed over and the first that fits ends the search. If its
  // data cannot be read, the whole read fails and no later candidate is tried.
  for (const ItemReference& ref : refs) {
    if (!(ref.type == "auxl") || ref.toId != primary->itemId) continue;
    const IsobmffItemInfo* aux = find_item(items, ref.fromId);
    if (aux == nullptr || !(aux->itemType == "av01")) continue;
    const ItemFacts aux_facts = facts_of(props.of(aux->itemId));
    if (!aux_facts.alpha) continue;
    auto alpha_data = read_item_data_limited(locations, idat, reader, aux->itemId, coded_limit);
    if (!alpha_data) return fail("AVIF alpha item data could not be read");
    image.alpha = AvifCodedItem{std::move(*alpha_data), aux_facts.width, aux_facts.height, aux_facts.depth};
    break;
  }
  // The picture's facts say transparent whenever a property names an alpha plane: the decoded
  // picture must then have one, never come out opaque without a word.
  const bool declares_alpha = std::any_of(props.properties.begin(), props.properties.end(), [](const IsobmffBox& p) {
    return p.boxType == "auxC" && auxc_names_alpha(p.payload);
  });
  // declares_alpha looks at all the properties in the file's list, linked to an item or not, so an
  // alpha property that no item uses also ends here.
  if (declares_alpha && !image.alpha) {
    return fail("AVIF file declares transparency, but no alpha item of its picture could be found");
  }
  return image;
}

namespace {

constexpr const char* kMetaTooLarge = "AVIF meta box is larger than 16 MiB";
constexpr const char* kNoMeta = "AVIF file has no meta box";

}  // namespace

AvifContainerRead read_avif_container(const std::filesystem::path& path) {
  auto file = IsobmffFile::open(path);
  if (!file) return fail("AVIF file could not be read");
  while (auto box = file->next_top_level_box()) {
    if (!(box->boxType == "meta")) continue;
    // The size is what the file declares, so it is tested before that many bytes are asked for.
    if (box->payloadSize > kIsobmffReadLimit) return fail(kMetaTooLarge);
    auto payload = file->read(box->payload_offset(), box->payloadSize);
    if (!payload) return fail("AVIF meta box could not be read");
    const std::uint64_t length = file->length();
    // payload stays alive for the whole call, as the parser works on spans into it. The result
    // owns its byte blocks and does not point into payload afterwards.
    return read_avif_container_meta(*payload, file->range_reader(kPictureMemoryCeiling), length);
  }
  return fail(kNoMeta);
}

// Here the meta payload is a span of the caller's buffer and is parsed in place, so the buffer
// must stay valid until the call returns.
AvifContainerRead read_avif_container_bytes(ByteSpan file_bytes) {
  IsobmffBoxWalker walker(file_bytes);
  while (auto box = walker.next()) {
    if (!(box->boxType == "meta")) continue;
    if (box->payload.size() > kIsobmffReadLimit) return fail(kMetaTooLarge);
    return read_avif_container_meta(box->payload, buffer_range_reader(file_bytes), file_bytes.size());
  }
  return fail(kNoMeta);
}

}  // namespace korvane
