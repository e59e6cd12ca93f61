/*
 * Finds the `meta` box of an AVIF in memory and reads its metadata items, from which the ICC block
 * can be taken alone.
 */
#include "converter/pipeline/avif_meta_items.h"

#include <utility>

namespace korvane {

std::optional<AvifMetadataItems> find_avif_meta_items(ByteSpan avif_bytes) {
  const std::optional<IsobmffBox> meta = find_isobmff_box(avif_bytes, FourCC("meta"));
  if (!meta) return std::nullopt;
  // Item extents can lie outside the `meta` box, so the reader covers the whole buffer.
  return read_isobmff_meta_items(meta->payload, buffer_range_reader(avif_bytes));
}

std::optional<ByteBlock> take_item_payload(std::optional<AvifMetadataItems> items) {
  if (!items) return std::nullopt;
  return std::move(items->icc);
}

}  // namespace korvane
