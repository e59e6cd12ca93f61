#pragma once

#include "converter/decode/file_reader.h"
#include "converter/decode/format_decoder.h"

namespace korvane {

// TIFF through libtiff, first directory only. Grey and RGB pictures of 8 or 16 bits per
// sample, and 32-bit floats (16- and 64-bit floats are narrowed or widened to 32), keep their
// depth and decode row by row (strips, tiles, separate planes); everything else (palettes,
// bilevel, CMYK, subsampled YCbCr, ...) goes through libtiff's RGBA reader, 8-bit. Associated
// alpha is turned back into straight alpha. The Orientation tag is reported, not applied.
// Metadata: ICC profile, XMP packet, IPTC-NAA block.
DecoderBuild open_tiff_decoder(FileReader file);

}  // namespace korvane
