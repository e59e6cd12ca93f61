#include "converter/decode/heif/heif_item_check.h"

#include <algorithm>
#include <vector>

namespace korvane {
namespace {


bool holds_data(const std::vector<IsobmffItemLocation>& locations, std::uint32_t id) {
  const auto it = std::find_if(locations.begin(), locations.end(),
                               [&](const IsobmffItemLocation& l) { return l.itemId == id; });
  return it != locations.end() && !it->extents.empty();
}

}  // namespace

std::optional<HeifPrimaryItems> inspect_heif_primary_items(ByteSpan file) {
  const auto meta = find_isobmff_box(file, "meta");
  if (!meta || meta->payload.size() < 4) return std::nullopt;
  const ByteSpan children = meta->payload.subspan(4);
  const auto primary = primary_item_id(children);
  const auto iinf = find_isobmff_box(children, "iinf");
  const auto iloc = find_isobmff_box(children, "iloc");
  if (!primary || !iinf || !iloc) return std::nullopt;
  const auto items = parse_iinf_box(iinf->payload);
  const auto locations = parse_iloc_box(iloc->payload);
  if (!items || !locations) return std::nullopt;
  std::vector<ItemReference> refs;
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
  HeifPrimaryItems answer{*primary_type, std::nullopt};
  if (parts.size() > 1 && (*primary_type == "grid" || *primary_type == "iovl")) {
    if (const auto tile = type_of(parts[1])) answer.codedType = *tile;
  }
  for (const std::uint32_t id : parts) {
    const auto type = type_of(id);
    // Coded pictures, grids and overlays all need data; only an identity derivation has none.
    if (type && !(*type == "iden") && !holds_data(*locations, id)) {
      answer.emptyItem = id;
      break;
    }
  }
  return answer;
}

}  // namespace korvane
