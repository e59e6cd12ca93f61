#include "converter/pipeline/avif_meta_items.h"

#include <utility>

namespace korvane {

ByteRangeReader buffer_range_reader(ByteSpan buffer) {
  return [buffer](std::uint64_t offset, std::uint64_t length) -> std::optional<ByteBlock> {
    if (offset > buffer.size() || length > buffer.size() - offset) return std::nullopt;
    const auto begin = buffer.begin() + static_cast<std::ptrdiff_t>(offset);
    return ByteBlock(begin, begin + static_cast<std::ptrdiff_t>(length));
  };
}

std::optional<AvifMetadataItems> find_avif_meta_items(ByteSpan avif_bytes) {
  const std::optional<IsobmffBox> meta = find_isobmff_box(avif_bytes, FourCC("meta"));
  if (!meta) return std::nullopt;
  return read_isobmff_meta_items(meta->payload, buffer_range_reader(avif_bytes));
}

std::optional<ByteBlock> take_item_payload(std::optional<AvifMetadataItems> items) {
  if (!items) return std::nullopt;
  return std::move(items->icc);
}

}  // namespace korvane
