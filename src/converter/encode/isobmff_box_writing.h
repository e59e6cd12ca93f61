#pragma once

// The two box forms the AVIF metadata rewrite builds with (the reading side is the shared
// container reader in converter/decode/avif/isobmff.h).

#include <cstdint>
#include <string_view>
#include <vector>

#include "converter/decode/avif/isobmff.h"

namespace korvane {

// A plain box: 32-bit size (header included), type, payload. The payload must leave the
// size within 32 bits.
std::vector<std::uint8_t> write_box(std::string_view type, ByteSpan payload);
// A full box: a plain box whose payload starts with the version and 24 bits of flags.
std::vector<std::uint8_t> write_full_box(std::string_view type, std::uint8_t version,
                                         std::uint32_t flags, ByteSpan payload);

}  // namespace korvane
