#pragma once

#include <filesystem>

#include "converter/decode/avif/isobmff.h"
#include "converter/decode/format_decoder.h"

namespace korvane {

// dav1d worker threads used by each AVIF decode. A still picture is one frame with one tile
// in most files, where many threads only add CPU time. 0 restores the default. A decode may
// use fewer (its caller's share, see open_avif_decoder). Output never depends on it.
void set_avif_decoder_threads(unsigned threads);
unsigned avif_decoder_threads();

// Builds the AVIF decoder: reads the container (primary item, alpha item, ICC profile),
// decodes the AV1 data with dav1d at once and keeps the decoded planes; the picture is
// converted to Rgba8 (8-bit) or Rgba16 (10/12-bit samples in the top bits) when read.
// Rotation and mirror properties are not applied here. `max_threads` (0: no limit) caps the
// dav1d threads of this decode below avif_decoder_threads(): a caller that decodes while
// other conversions run passes its share of the machine.
DecoderBuild open_avif_decoder(const std::filesystem::path& path, unsigned max_threads = 0);

// The same over a whole AVIF file held in memory (the container read from the buffer, the
// same checks and dav1d limits); nothing touches the disk. The buffer is only read while
// the decoder is built.
DecoderBuild open_avif_decoder_bytes(ByteSpan file_bytes, unsigned max_threads = 0);

}  // namespace korvane
