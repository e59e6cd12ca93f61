#pragma once

#include "converter/decode/file_reader.h"
#include "converter/decode/format_decoder.h"

namespace korvane {

// GIF through giflib, first frame only, as Rgba8: the frame is placed on a transparent canvas of
// the logical screen (widened when the frame reaches past it). Metadata: the ICC profile and XMP
// application extensions met before the first image.
DecoderBuild open_gif_decoder(FileReader file);

}  // namespace korvane
