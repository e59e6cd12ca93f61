#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "converter/encode/encoded_output.h"

namespace korvane {

// Rewrites an AVIF file as the encoder wrote it so that it carries an EXIF item, an XMP item
// (both described as metadata of the primary picture) and an ICC colour property on the
// primary picture. Whenever the file is not of the expected shape or a limit of the
// rewritten form would be exceeded, the file is returned unchanged with every flag false.
EncodedOutput add_avif_metadata(std::vector<std::uint8_t> file, std::optional<ByteView> exif,
                                std::optional<ByteView> icc, std::optional<ByteView> xmp);

}  // namespace korvane
