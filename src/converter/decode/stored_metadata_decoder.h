#pragma once

#include <cstdint>
#include <optional>

#include "converter/decode/exif_orientation.h"
#include "converter/decode/format_decoder.h"

namespace korvane {

// A decoder that reads its metadata blocks while opening and hands out what it stored. A
// block the format does not carry stays absent; the orientation comes from the EXIF block.
class StoredMetadataDecoder : public FormatDecoder {
 public:
  std::optional<ByteBlock> icc_profile() override { return icc_; }
  std::optional<ByteBlock> exif() override { return exif_; }
  std::optional<ByteBlock> xmp() override { return xmp_; }
  std::optional<ByteBlock> iptc() override { return iptc_; }
  std::uint8_t orientation() override { return exif_ ? exif_orientation(*exif_) : 0; }

 protected:
  std::optional<ByteBlock> icc_, exif_, xmp_, iptc_;
};

}  // namespace korvane
