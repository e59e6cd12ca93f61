#pragma once

#include <filesystem>

#include "converter/decode/format_decoder.h"

namespace korvane {

// dav1d worker threads used by each AVIF decode. A still picture is one frame with one tile
// in most files, where many threads only add CPU time; callers that decode several pictures
// at once (the batch runner) may lower it to 1. 0 restores the default. Output never depends
// on it.
void set_avif_decoder_threads(unsigned threads);
unsigned avif_decoder_threads();

// Builds the AVIF decoder: reads the container (primary item, alpha item, ICC profile),
// decodes the AV1 data with dav1d at once and keeps the decoded planes; the picture is
// converted to Rgba8 (8-bit) or Rgba16 (10/12-bit samples in the top bits) when read.
// Rotation and mirror properties are not applied here.
DecoderBuild open_avif_decoder(const std::filesystem::path& path);

}  // namespace korvane
