/*
 * Gathers picture facts from the boxes of a `meta` box without decoding and without matching
 * properties to items. read_avif_header finds `meta`, then `iprp` and `ipco`, lets note_item_types
 * set the EXIF and XMP flags, and passes each property box to note_property, which fills the same
 * AvifHeaderInfo. The largest area so far is carried between those calls, and if it is still 0 at
 * the end there is no result.
 */
#include "converter/decode/avif/avif_header.h"

#include <string_view>

#include "text/utf8.h"

namespace korvane {

namespace {

void note_item_types(ByteSpan meta_children, AvifHeaderInfo& info) {
  const auto iinf = find_isobmff_box(meta_children, "iinf");
  if (!iinf || iinf->payload.empty()) return;
  // Version 0 has 4 bytes of version and flags plus a 16-bit count, 6 in all; later versions have
  // a 32-bit count, so 8.
  const std::size_t skip = iinf->payload[0] == 0 ? 6 : 8;
  if (iinf->payload.size() < skip) return;
  IsobmffBoxWalker entries(iinf->payload.subspan(skip));
  while (auto entry = entries.next()) {
    const ByteSpan p = entry->payload;
    if (!(entry->boxType == "infe") || p.empty()) continue;
    std::size_t type_pos = 0;
    if (p[0] == 2) {
      type_pos = 8;
    } else if (p[0] == 3) {
      type_pos = 10;
    } else {
      continue;
    }
    // A truncated entry is passed over, and the flags set by the other entries stand.
    if (p.size() < type_pos + 4) continue;
    const FourCC type = FourCC::at(p.data() + type_pos);
    if (type == "Exif") info.hasExifItem = true;
    if (type == "mime") info.hasXmpItem = true;
  }
}

void note_property(const IsobmffBox& property, AvifHeaderInfo& info, std::uint64_t& area) {
  const ByteSpan p = property.payload;
  if (property.boxType == "ispe") {
    if (p.size() < 12) return;
    const std::uint32_t w = load_be32(p.data() + 4);
    const std::uint32_t h = load_be32(p.data() + 8);
    const std::uint64_t this_area = std::uint64_t{w} * h;
    // Strictly greater, so the first of two equal areas wins and a zero area never sets a size.
    if (this_area > area) {
      area = this_area;
      info.width = w;
      info.height = h;
    }
  } else if (property.boxType == "irot") {
    if (!p.empty()) info.rotation = p[0] & 3;
  } else if (property.boxType == "imir") {
    if (!p.empty()) {
      info.hasMirror = true;
      info.mirrorAxis = p[0] & 1;
    }
  } else if (property.boxType == "pixi") {
    // p[4] is the channel count and p[5] the depth of the first channel, so a `pixi` without
    // channels is ignored.
    if (p.size() >= 6 && p[4] != 0) {
      if (!info.hasBitDepth || p[5] > info.bitDepth) info.bitDepth = p[5];
      info.hasBitDepth = true;
    }
  } else if (property.boxType == "auxC") {
    if (auxc_names_alpha(p)) info.hasAlpha = true;
  }
}

}  // namespace

bool auxc_names_alpha(ByteSpan auxc_payload) {
  if (auxc_payload.size() <= 4) return false;
  const std::string_view raw(reinterpret_cast<const char*>(auxc_payload.data() + 4), auxc_payload.size() - 4);
  const std::string_view urn = raw.substr(0, raw.find('\0'));
  // The search for "alpha" covers the bytes after the first zero too, while the HEVC name must
  // equal the text before it.
  return text::utf8_lossy(raw).find("alpha") != std::string::npos || urn == "urn:mpeg:hevc:2015:auxid:1";
}

std::optional<AvifHeaderInfo> read_avif_header(ByteSpan head) {
  const auto meta = find_isobmff_box(head, "meta");
  if (!meta || meta->payload.size() <= 3) return std::nullopt;
  const ByteSpan children = meta->payload.size() >= 4 ? meta->payload.subspan(4) : ByteSpan{};
  const auto iprp = find_isobmff_box(children, "iprp");
  if (!iprp) return std::nullopt;
  const auto ipco = find_isobmff_box(iprp->payload, "ipco");
  if (!ipco) return std::nullopt;

  AvifHeaderInfo info;
  note_item_types(children, info);
  std::uint64_t area = 0;
  IsobmffBoxWalker properties(ipco->payload);
  while (auto property = properties.next()) note_property(*property, info, area);
  if (area == 0) return std::nullopt;
  return info;
}

}  // namespace korvane
