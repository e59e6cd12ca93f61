#pragma once

#include <cstdint>

#include "converter/decode/file_reader.h"
#include "converter/decode/format_decoder.h"

namespace korvane {

// Windows and OS/2 bitmaps: 1/2/4/8-bit palettes, RLE4 and RLE8 (Rgba8: pixels the run data
// skips stay transparent), 16 and 32 bits with or without bit fields (alpha when a mask names
// it), 24 bits, bottom-up and top-down rows; an ICC profile embedded in a version 5 header.
// Every read is bounded by the file.
DecoderBuild open_bmp_decoder(FileReader file);

// The bitmap of an icon entry: a DIB header without file header, twice the height (colour
// rows, then the 1-bit transparency mask), always Rgba8. `file` is limited to the entry and
// positioned at its start.
DecoderBuild open_icon_bmp_decoder(FileReader file);

}  // namespace korvane
