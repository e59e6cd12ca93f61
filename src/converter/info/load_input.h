#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "converter/decode/decode_image.h"
#include "converter/errors/result.h"
#include "converter/info/image_info.h"
#include "converter/info/loaded_image.h"

namespace korvane {

class ConverterState;

// Checks the input (metadata, not a folder, the size ceiling) and decodes it.
// Errors: "Failed to read input file" over the system's error; "Input path is a folder,
// not an image: <quoted path>"; the size ceiling; the decoding errors. `max_threads` (0: no
// limit) caps the decoder's threads: a conversion running beside others passes its share.
// `wanted`: the picture is only shown scaled down, and may be decoded at a reduced scale
// (see decode_image).
Result<LoadedImage> load_input_image(const std::filesystem::path& path, unsigned max_threads = 0,
                                     const ReducedSizeWanted& wanted = {});

// The loader of the desktop commands: answers the picture in the state's last-picture slot
// when it came from the same resolved path with the same modification time and size;
// otherwise decodes (faults become the internal-error message) and, with `remember`,
// puts the new picture in the slot.
Result<std::shared_ptr<const LoadedImage>> load_input_cached(ConverterState& state, const std::filesystem::path& path,
                                                             bool remember);

// The same for a picture only shown scaled down to the `wanted` size: the slot's picture when
// it holds this file; otherwise a decode at a reduced scale where the decoder has one, which
// is never put in the slot (the other commands need the whole picture).
Result<std::shared_ptr<const LoadedImage>> load_input_reduced(ConverterState& state, const std::filesystem::path& path,
                                                              const ReducedSizeWanted& wanted);

// read_image_info with faults turned into the internal-error message.
Result<ImageInfo> read_image_info_guarded(const std::filesystem::path& path);

// Bytes to reserve for decoding a picture: width × height, doubled above 8 bits per
// channel, × 8, + 16 MiB, saturating; 208777216 (a 24-megapixel picture) when the facts
// cannot be read. Never fails.
inline constexpr std::uint64_t kUnknownDecodeMemory = 208777216;
std::uint64_t estimate_decode_memory(const std::filesystem::path& path);

}  // namespace korvane
