#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "converter/errors/result.h"
#include "converter/picture/picture.h"

namespace korvane {

// One output file as an encoder made it, and which metadata blocks it carries.
struct EncodedOutput {
  std::vector<std::uint8_t> bytes;
  bool exifEmbedded = false;
  bool iccEmbedded = false;
  bool xmpEmbedded = false;
  bool iptcEmbedded = false;
};

using ByteView = std::span<const std::uint8_t>;

// The metadata handed to every encoder, borrowed from the caller. An empty block counts as
// absent, so no writer ever produces an empty chunk, segment or item.
struct EncodeMetadata {
  std::optional<ByteView> exif;  // starts with its TIFF header
  std::optional<ByteView> icc;
  std::optional<ByteView> xmp;
  std::optional<ByteView> iptc;  // Photoshop image resources

  // Borrows the blocks of a bundle.
  static EncodeMetadata from_bundle(const MetadataBundle& bundle);
};

// The block when it is given and not empty.
inline std::optional<ByteView> given(const std::optional<ByteView>& block) {
  if (block && !block->empty()) return block;
  return std::nullopt;
}

// Whether any alpha sample is below full opacity. Kinds without alpha answer false; a float
// alpha above 1.0 or NaN counts as opaque.
bool image_has_transparency(const Picture& picture);

// Refuses a picture without pixels with "Cannot encode an empty (W×H) image as <name>".
Result<PictureSize> check_not_empty(std::uint32_t width, std::uint32_t height,
                                    std::string_view format_name);

// Refuses a picture with a side over the format's limit with "<name> cannot store images
// larger than M × M pixels (this one would be W × H). <advice>".
Status check_max_side(std::uint32_t width, std::uint32_t height, std::uint32_t max_side,
                      std::string_view format_name, std::string_view advice);

}  // namespace korvane
