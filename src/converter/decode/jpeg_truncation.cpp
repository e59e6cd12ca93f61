/*
 * Steps through the JPEG segments by their declared lengths until the first scan, then searches
 * the remaining bytes for the end marker.
 */
#include "converter/decode/jpeg_truncation.h"

#include <cstring>

namespace korvane {

bool jpeg_bytes_are_truncated(std::span<const std::uint8_t> d) {
  const std::size_t n = d.size();
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  std::size_t i = 2;
  while (i < n) {
    if (d[i] != 0xFF) return true;
    if (i + 1 >= n) return true;
    const std::uint8_t marker = d[i + 1];
    // Extra 0xFF bytes before a marker are fill, so only one is skipped.
    if (marker == 0xFF) {
      i += 1;
      continue;
    }
    // These markers stand alone, with no length field to follow.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    if (marker == 0xD9) return false;
    if (marker == 0xDA) {
      // An end-of-image marker anywhere after the scan starts counts as complete.
      const std::uint8_t* p = d.data() + i;
      const std::uint8_t* end = d.data() + n;
      while (p + 1 < end) {
        // The search leaves out the last byte, so p[1] can always be read.
        p = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, static_cast<std::size_t>(end - p - 1)));
        if (p == nullptr) break;
        if (p[1] == 0xD9) return false;
        ++p;
      }
      return true;
    }
    if (n - i < 4) return true;
    const std::size_t length = (std::size_t{d[i + 2]} << 8) | d[i + 3];
    if (length < 2) return false;
    // The length includes its own two bytes but not the marker: 16 advances by 18.
    i += 2 + length;
  }
  return true;
}

Result<bool> jpeg_is_truncated(Result<FileBytes> file) {
  if (!file.ok()) return std::move(file).error();
  return jpeg_bytes_are_truncated(std::span<const std::uint8_t>(file->data(), file->size()));
}

}  // namespace korvane
