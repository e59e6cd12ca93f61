#pragma once

#include "converter/decode/file_reader.h"
#include "converter/decode/format_decoder.h"

namespace korvane {

// Icons and cursors: picks the entry with the largest area, then the greatest depth (read from
// each entry's own header, since directories often understate sizes of 256 and up), and
// decodes it as PNG or as an icon bitmap (Rgba8 with its transparency mask).
DecoderBuild open_ico_decoder(FileReader file);

}  // namespace korvane
