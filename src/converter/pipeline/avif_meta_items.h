#pragma once

#include <optional>

#include "converter/decode/avif/avif_metadata.h"
#include "converter/decode/avif/isobmff.h"

namespace korvane {

// The EXIF, XMP and ICC blocks of an encoded AVIF held in memory, from its first top-level
// `meta` box; nothing when there is no such box or its items cannot be read. Never fails
// loudly: malformed boxes and out-of-range extents give nothing.
std::optional<AvifMetadataItems> find_avif_meta_items(ByteSpan avif_bytes);

// The ICC profile of the items (or nothing); the EXIF and XMP blocks are dropped.
std::optional<ByteBlock> take_item_payload(std::optional<AvifMetadataItems> items);

}  // namespace korvane
