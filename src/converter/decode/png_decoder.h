#pragma once

#include "converter/decode/file_reader.h"
#include "converter/decode/format_decoder.h"

namespace korvane {

// PNG through libpng, streaming from the reader's current position (an icon entry passes a
// reader limited to the entry). 16-bit samples stay 16-bit; palettes expand to RGB(A), tRNS
// becomes alpha, grey below 8 bits widens to 8. Metadata: iCCP, eXIf, the XMP iTXt chunk, and
// the "Raw profile type" texts ImageMagick writes (XMP, EXIF, IPTC), also after the pixels.
// `multi_frame` is set for an animated PNG (an acTL chunk before the image data).
DecoderBuild open_png_decoder(FileReader file);

}  // namespace korvane
