#pragma once

#include <cstdint>
#include <optional>

#include "converter/decode/file_reader.h"

namespace korvane {

// Reads GIF data sub-blocks up to and including the zero-length terminator, discarding them.
Status skip_gif_sub_blocks(FileReader& reader);

// 0: one frame (or not a GIF); 1: a second image follows the first; 2: could not be read.
// Takes the opened file, or nothing when it could not be opened.
std::uint8_t gif_has_multiple_frames(std::optional<FileReader> file);

}  // namespace korvane
