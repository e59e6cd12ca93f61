#pragma once

#include <cstdint>
#include <vector>

#include "converter/decode/avif/isobmff.h"
#include "converter/errors/result.h"

namespace korvane {

// A webview cannot be relied on to show AVIF, so an AVIF preview travels as PNG: the AVIF
// bytes decoded again from memory by our own decoder, as 8-bit RGBA, or 8-bit RGB when
// every pixel is opaque, carrying the ICC profile of the AVIF's own `meta` box and no other
// metadata. Errors: "Failed to decode the AVIF preview" over the decoder's reason; the PNG
// encoder's text. Decoding and encoding use up to `threads` threads.
Result<std::vector<std::uint8_t>> avif_preview_png(ByteSpan avif_bytes, unsigned threads = 1);

}  // namespace korvane
