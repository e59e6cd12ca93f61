#pragma once

#include <optional>

#include "converter/picture/picture.h"

namespace korvane {

// The IPTC-NAA resources (id 0x0404) of a run of Photoshop image-resource blocks, each kept
// whole from its "8BIM" to the end of its data (plus one zero byte when the data size is odd).
std::optional<ByteBlock> extract_iptc_resources(const std::optional<ByteBlock>& block);

}  // namespace korvane
