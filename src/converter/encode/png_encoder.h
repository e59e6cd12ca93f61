#pragma once

#include <cstdint>
#include <vector>

#include "converter/encode/encoded_output.h"
#include "converter/errors/result.h"
#include "converter/picture/picture.h"

namespace korvane {

// The sample layout a PNG gets for a picture of `kind` (8 or 16 bits, alpha only when the
// picture has transparency; floating point becomes 16 bits).
PixelKind png_output_kind(PixelKind kind, bool transparent);

// Inserts the XMP packet as an uncompressed iTXt chunk right after IHDR (offset 33). False,
// leaving the file alone, when the packet is empty, longer than 16 MiB or not UTF-8, or when
// the file does not start with a PNG signature and IHDR.
bool insert_png_xmp(std::vector<std::uint8_t>& png, ByteView xmp);

// Encodes a picture as PNG with the iCCP, eXIf and XMP iTXt chunks. A profile libpng refuses
// is left out (its flag stays false) instead of failing the conversion. The image data is
// filtered and compressed on up to `threads` threads; the bytes never depend on how many.
Result<EncodedOutput> encode_png(const Picture& picture, const EncodeMetadata& metadata, unsigned threads = 1);

}  // namespace korvane
