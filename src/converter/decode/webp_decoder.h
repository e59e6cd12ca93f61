#pragma once

#include "converter/decode/file_reader.h"
#include "converter/decode/format_decoder.h"

namespace korvane {

// WebP through libwebp and its demuxer: stills decode to Rgb8 or Rgba8 straight into the
// picture; an animated file gives its first frame on a transparent canvas (Rgba8) and sets
// `multi_frame`. Metadata: the ICCP, EXIF and XMP chunks.
DecoderBuild open_webp_decoder(FileReader file);

}  // namespace korvane
