/*
 * Reads a HEIF file's boxes directly to learn how the primary picture is coded, whether one of its
 * parts lacks data, and which thumbnails are turned the same way. inspect_heif_primary_items
 * gathers the item list, locations and references, then follows the references to and from the
 * primary item. Properties are read only when some thumbnail refers to the primary. A required box
 * that is missing or unreadable means no answer at all, while unreadable references or properties
 * only leave the answer with less in it.
 */
#include "converter/decode/heif/heif_item_check.h"

#include <algorithm>
#include <vector>

namespace korvane {
namespace {

// A file names one or two thumbnails; a hostile one with millions is looked at no further
// than this, so the search stays linear in the file.
constexpr std::size_t kThumbnailsLookedAt = 8;

// Goes by the extent list alone: an id with no location entry, or with an entry that lists no
// extents, holds no data. The extents' lengths are not looked at.
bool holds_data(const std::vector<IsobmffItemLocation>& locations, std::uint32_t id) {
  const auto it = std::find_if(locations.begin(), locations.end(),
                               [&](const IsobmffItemLocation& l) { return l.itemId == id; });
  return it != locations.end() && !it->extents.empty();
}

struct Transform {
  FourCC type;
  std::uint8_t value = 0;
  bool operator==(const Transform&) const = default;
};

// The rotation and mirror an item's properties ask for, in the order they apply.
std::vector<Transform> transforms_of(const ItemProperties& properties, std::uint32_t id) {
  std::vector<Transform> out;
  for (const IsobmffBox& p : properties.of(id)) {
    if (p.payload.empty()) continue;
    // Only the bits for the angle or the axis are kept, so differing reserved bits cannot make
    // equal transforms compare unequal: 0x05 & 3 gives 1, the same as 0x01.
    if (p.boxType == "irot") out.push_back({p.boxType, static_cast<std::uint8_t>(p.payload[0] & 3)});
    if (p.boxType == "imir") out.push_back({p.boxType, static_cast<std::uint8_t>(p.payload[0] & 1)});
  }
  return out;
}

// The associations refer to the property boxes inside `ipco`, so neither is of use alone and a
// lack of either gives none.
std::optional<ItemProperties> read_properties(ByteSpan meta_children) {
  const auto iprp = find_isobmff_box(meta_children, "iprp");
  const auto ipco = iprp ? find_isobmff_box(iprp->payload, "ipco") : std::nullopt;
  if (!ipco) return std::nullopt;
  bool repeated = false;
  auto associations = parse_all_ipma_boxes(iprp->payload, repeated);
  if (!associations) return std::nullopt;
  return ItemProperties{parse_isobmff_boxes(ipco->payload), std::move(*associations)};
}

}  // namespace

std::optional<HeifPrimaryItems> inspect_heif_primary_items(ByteSpan file) {
  const auto meta = find_isobmff_box(file, "meta");
  if (!meta || meta->payload.size() < 4) return std::nullopt;
  // `meta` is a full box: four bytes of version and flags come before its child boxes.
  const ByteSpan children = meta->payload.subspan(4);
  const auto primary = primary_item_id(children);
  const auto iinf = find_isobmff_box(children, "iinf");
  const auto iloc = find_isobmff_box(children, "iloc");
  if (!primary || !iinf || !iloc) return std::nullopt;
  const auto items = parse_iinf_box(iinf->payload);
  const auto locations = parse_iloc_box(iloc->payload);
  if (!items || !locations) return std::nullopt;
  std::vector<ItemReference> refs;
  // References are optional. Without them the primary is its only part and has no thumbnails.
  if (const auto iref = find_isobmff_box(children, "iref")) {
    if (auto parsed = parse_iref_box(iref->payload)) refs = std::move(*parsed);
  }
  const auto type_of = [&](std::uint32_t id) -> std::optional<FourCC> {
    const auto it = std::find_if(items->begin(), items->end(), [&](const IsobmffItemInfo& i) { return i.itemId == id; });
    if (it == items->end()) return std::nullopt;
    return it->itemType;
  };
  const auto primary_type = type_of(*primary);
  if (!primary_type) return std::nullopt;

  // The items the primary picture is made of: itself, what it derives from, and the
  // auxiliary pictures (alpha, depth) that belong to it.
  std::vector<std::uint32_t> parts = {*primary};
  for (const ItemReference& ref : refs) {
    if (ref.type == "dimg" && ref.fromId == *primary) parts.push_back(ref.toId);
    if (ref.type == "auxl" && ref.toId == *primary) parts.push_back(ref.fromId);
  }
  HeifPrimaryItems answer{*primary_type, std::nullopt, {}};
  if (parts.size() > 1 && (*primary_type == "grid" || *primary_type == "iovl")) {
    // When that part has no entry in the item list, codedType stays `grid` or `iovl`.
    if (const auto tile = type_of(parts[1])) answer.codedType = *tile;
  }
  // The primary is first in `parts`, so it is reported ahead of anything it is made of. A part
  // whose type is unknown is passed over.
  for (const std::uint32_t id : parts) {
    const auto type = type_of(id);
    // Coded pictures, grids and overlays all need data; only an identity derivation has none.
    if (type && !(*type == "iden") && !holds_data(*locations, id)) {
      answer.emptyItem = id;
      break;
    }
  }
  const auto is_thumbnail = [&](const ItemReference& ref) { return ref.type == "thmb" && ref.toId == *primary; };
  const bool has_thumbnails = std::any_of(refs.begin(), refs.end(), is_thumbnail);
  if (const auto properties = has_thumbnails ? read_properties(children) : std::nullopt) {
    const std::vector<Transform> primary_transforms = transforms_of(*properties, *primary);
    std::size_t looked_at = 0;
    for (const ItemReference& ref : refs) {
      if (!is_thumbnail(ref)) continue;
      // Counted before the checks below, so thumbnails that are rejected use up the allowance too.
      if (++looked_at > kThumbnailsLookedAt) break;
      const auto type = type_of(ref.fromId);
      if (!type || !(*type == "hvc1" || *type == "av01") || !holds_data(*locations, ref.fromId)) continue;
      // The order counts as well as the values, because a rotation followed by a mirror differs
      // from the same mirror followed by the rotation.
      if (transforms_of(*properties, ref.fromId) != primary_transforms) continue;
      answer.matchingThumbnails.push_back(ref.fromId);
    }
  }
  return answer;
}

}  // namespace korvane
