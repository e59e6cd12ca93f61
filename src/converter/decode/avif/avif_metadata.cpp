/*
 * Collects the ICC profile, EXIF block and XMP packet of a HEIF-structured file.
 * read_avif_metadata_items walks the top-level boxes to the first `meta`, loads its payload and
 * passes it to read_isobmff_meta_items with a reader for the same file, since item bytes may lie
 * outside `meta`. There the profile is copied from a property box, while EXIF and XMP items are
 * picked by type from `iinf` and located through `iloc`.
 */
#include "converter/decode/avif/avif_metadata.h"

#include <string_view>

#include "converter/decode/avif/isobmff_file.h"
#include "converter/decode/exif_orientation.h"

namespace korvane {

namespace {

constexpr std::string_view kXmpContentType = "application/rdf+xml";

// The first ICC profile among the property boxes of the first `ipco` of the first `iprp`.
std::optional<ByteBlock> first_icc_property(ByteSpan meta_children) {
  const auto iprp = find_isobmff_box(meta_children, "iprp");
  if (!iprp) return std::nullopt;
  const auto ipco = find_isobmff_box(iprp->payload, "ipco");
  if (!ipco) return std::nullopt;
  IsobmffBoxWalker properties(ipco->payload);
  while (auto property = properties.next()) {
    // The first 4 payload bytes name the colour type, and the profile is what follows them. Other
    // types, such as `nclx`, hold no profile and are passed over.
    if (!(property->boxType == "colr") || property->payload.size() <= 4) continue;
    const FourCC colour_type = FourCC::at(property->payload.data());
    if (colour_type == "prof" || colour_type == "rICC") {
      return ByteBlock(property->payload.begin() + 4, property->payload.end());
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<AvifMetadataItems> read_isobmff_meta_items(ByteSpan meta_payload, const ByteRangeReader& reader) {
  if (meta_payload.size() < 4) return std::nullopt;
  const ByteSpan children = meta_payload.subspan(4);
  AvifMetadataItems result;
  result.icc = first_icc_property(children);

  std::vector<IsobmffItemInfo> items;
  if (const auto iinf = find_isobmff_box(children, "iinf")) {
    // An item list or location table that fails to parse leaves its vector empty, so the profile
    // found above is still returned.
    if (auto parsed = parse_iinf_box(iinf->payload)) items = std::move(*parsed);
  }
  std::vector<IsobmffItemLocation> locations;
  if (const auto iloc = find_isobmff_box(children, "iloc")) {
    if (auto parsed = parse_iloc_box(iloc->payload)) locations = std::move(*parsed);
  }
  std::optional<ByteSpan> idat;
  if (const auto idat_box = find_isobmff_box(children, "idat")) idat = idat_box->payload;

  for (const IsobmffItemInfo& item : items) {
    // The first readable item wins: a failed read leaves the slot empty, and a later item of the
    // same kind is tried.
    if (item.itemType == "mime" && !result.xmp && item.contentType == kXmpContentType) {
      result.xmp = read_item_data(locations, idat, reader, item.itemId);
    } else if (item.itemType == "Exif" && !result.exif) {
      if (auto data = read_item_data(locations, idat, reader, item.itemId)) result.exif = exif_block_from_item(*data);
    }
  }
  return result;
}

std::optional<AvifMetadataItems> read_avif_metadata_items(const std::filesystem::path& path) {
  auto file = IsobmffFile::open(path);
  if (!file) return std::nullopt;
  while (auto box = file->next_top_level_box()) {
    if (!(box->boxType == "meta")) continue;
    if (box->payloadSize > kIsobmffReadLimit) return std::nullopt;
    auto payload = file->read(box->payload_offset(), box->payloadSize);
    if (!payload) return std::nullopt;
    return read_isobmff_meta_items(*payload, file->range_reader());
  }
  return std::nullopt;
}

}  // namespace korvane
