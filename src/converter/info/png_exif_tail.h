#pragma once

#include <cstdint>
#include <filesystem>

namespace korvane {

// The EXIF orientation (1..8, 0 for none) that a PNG only reveals after its image data: the
// first intact eXIf chunk behind the IDAT chunks, as the decoder finds it once the pixels
// are read. Only chunk headers are read on the way; the image data is skipped. A tail that
// does not reach IEND counts as none, since the decoder drops such a tail's metadata too.
std::uint8_t png_trailing_exif_orientation(const std::filesystem::path& path);

}  // namespace korvane
