/*
 * Walks a GIF's block structure without decoding pixels and stops at the second image descriptor.
 * The reader is only moved forward, so each block has to be consumed exactly for the next
 * introducer byte to be found.
 */
#include "converter/decode/gif_probe.h"

#include <cstring>

namespace korvane {

Status skip_gif_sub_blocks(FileReader& reader) {
  for (;;) {
    std::uint8_t length = 0;
    auto got = reader.read_some(&length, 1);
    if (!got.ok()) return std::move(got).error();
    if (*got == 0) return io_error_to_error(FileReader::unexpected_eof());
    if (length == 0) return {};
    KV_TRY(reader.skip(length));
  }
}

std::uint8_t gif_has_multiple_frames(std::optional<FileReader> file) {
  if (!file) return 2;
  FileReader& r = *file;
  std::uint8_t header[13];
  if (!r.read_exact(header, sizeof header).ok()) return 2;
  if (std::memcmp(header, "GIF", 3) != 0) return 0;
  // The low three bits n stand for 2^(n+1) entries of three bytes: a packed byte of 0x87 gives 3
  // << 8 = 768.
  auto colour_table_bytes = [](std::uint8_t packed) { return std::uint64_t{3} << ((packed & 7) + 1); };
  if ((header[10] & 0x80) != 0 && !r.skip(colour_table_bytes(header[10])).ok()) return 2;
  bool seen_image = false;
  for (;;) {
    const auto introducer = r.read_byte();
    if (!introducer) return 0;
    if (*introducer == 0x21) {
      if (!r.skip(1).ok() || !skip_gif_sub_blocks(r).ok()) return 2;
    } else if (*introducer == 0x2C) {
      if (seen_image) return 1;
      std::uint8_t descriptor[9];
      if (!r.read_exact(descriptor, sizeof descriptor).ok()) return 2;
      if ((descriptor[8] & 0x80) != 0 && !r.skip(colour_table_bytes(descriptor[8])).ok()) return 2;
      // The single skipped byte is the LZW minimum code size, which stands before the image's
      // sub-blocks.
      if (!r.skip(1).ok() || !skip_gif_sub_blocks(r).ok()) return 2;
      seen_image = true;
    } else {
      return 0;
    }
  }
}

}  // namespace korvane
