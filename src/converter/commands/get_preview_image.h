#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "converter/commands/command_frame.h"
#include "converter/encode/encoded_output.h"

namespace korvane {

class ConverterState;

// The arguments of get_preview_image, by their JSON keys.
struct GetPreviewImageArgs {
  std::string path;
  std::uint32_t maxDim = 0;
};

inline constexpr std::uint32_t kSmallestThumbnailBound = 32;
inline constexpr std::uint32_t kLargestThumbnailBound = 2048;
// Thumbnails asked for at this size or larger keep their decoded picture for later commands.
inline constexpr std::uint32_t kRememberedThumbnailBound = 512;
// Larger colour profiles stay out of a thumbnail.
inline constexpr std::size_t kLargestThumbnailProfile = 262144;

// The side a thumbnail must fit in: `maxDim` held to 32..2048.
std::uint32_t thumbnail_bound(std::uint32_t max_dim);

// The size of a thumbnail of a width × height picture within a square of `bound`: none
// when the picture fits already (it is never enlarged); otherwise both sides times the
// smaller of bound ÷ W and bound ÷ H, rounded half away from zero, held to 1..bound.
std::optional<PictureSize> thumbnail_size(std::uint32_t width, std::uint32_t height, std::uint32_t bound);

// The body of get_preview_image: decodes behind the preview memory gate (remembered in the
// last-picture slot only from a `maxDim` of 512), scales the picture down into the bound
// with the bilinear filter and replies a data URL: a PNG (8-bit RGBA) when the picture has
// transparency, else a JPEG at quality 85 without chroma subsampling; the colour profile
// goes along when it is at most 256 KiB, no other metadata. Nothing is written.
ConversionOutcome get_preview_image_body(ConverterState& state, const GetPreviewImageArgs& args);

// The command: the body through the frame (no checks before it).
CommandReply get_preview_image(ConverterState& state, const GetPreviewImageArgs& args);

}  // namespace korvane
