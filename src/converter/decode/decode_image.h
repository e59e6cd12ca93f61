#pragma once

#include <cstdint>
#include <filesystem>

#include "converter/decode/input_format.h"
#include "converter/decode/open_format_decoder.h"
#include "converter/decode/reduced_size.h"
#include "converter/errors/result.h"
#include "converter/picture/picture.h"

namespace korvane {

// Reads a picture file into its display orientation with the metadata worth carrying and the
// facts the conversion warnings need. The format is detected from the content first, then
// from the extension. A picture above the 1 GiB pixel ceiling is refused from its header,
// before any pixel memory exists. `max_threads` (0: no limit) caps the threads of decoders
// that use several. With `wanted`, a decoder that can read at a reduced scale cheaply
// (JPEG; HEIF through a thumbnail item) gives a smaller picture still covering the wanted
// size, and `reducedFrom` the whole picture's sides; the ceiling, the header checks and
// their errors stay those of the whole picture (see decode_heif for one exception).
Result<DecodedImage> decode_image(const std::filesystem::path& path, unsigned max_threads = 0,
                                  const ReducedSizeWanted& wanted = {});

// The general path over an opened decoder; `path` is reopened for the per-format extras
// (GIF frame probe, TIFF EXIF rebuild, JPEG truncation check when the decoder cannot tell).
Result<DecodedImage> decode_opened(OpenedDecoder opened, InputFormat format, const std::filesystem::path& path,
                                   const ReducedSizeWanted& wanted = {});

// Bits per channel of a pixel kind: 8, 16 or 32.
std::uint8_t bits_per_channel(PixelKind kind);

}  // namespace korvane
