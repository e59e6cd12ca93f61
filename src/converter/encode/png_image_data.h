#pragma once

#include <cstdint>
#include <vector>

#include "converter/errors/result.h"
#include "converter/picture/picture.h"

namespace korvane {

// Filtered rows are compressed in segments of about this many bytes, each with the 32 KiB
// before it as its dictionary: the segments can be compressed at the same time, and the
// bytes depend on the picture alone, never on the number of threads.
inline constexpr std::size_t kPngSegmentBytes = 512 * 1024;

// The zlib stream of a PNG's image data (the content of its IDAT chunks): every row
// converted to `out_kind` (16-bit samples big-endian), filtered with the filter that gives
// the smallest sum of absolute byte values (None, Sub, Up, Average, Paeth; the first of equal
// sums), and deflated at level 6 in segments on up to `threads` threads.
Result<std::vector<std::uint8_t>> png_image_data(const Picture& picture, PixelKind out_kind, unsigned threads);

}  // namespace korvane
