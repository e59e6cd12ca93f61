#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane {

// The PNG filter types, in the order the writer tries them.
enum PngFilter : std::uint8_t { kPngNone = 0, kPngSub = 1, kPngUp = 2, kPngAverage = 3, kPngPaeth = 4 };

// Row buffers handed to the functions below are read in whole vectors: they need this many
// zero bytes before their first byte (the missing left neighbours of the first pixel) and
// this many readable bytes after their last; `out` may be written this far past its end.
inline constexpr std::size_t kPngRowPadding = 64;

// For each filter type, the sum of the bytes `row` filtered with it would hold, each byte
// taken as a signed value and counted by its distance from 0 (the measure libpng picks its
// filter by). `prior` is the row above (zeros for the first row); `bpp` the bytes per pixel
// (1 to 8). Vectorised for the running processor.
std::array<std::uint64_t, 5> png_filter_sums(const std::uint8_t* row, const std::uint8_t* prior, std::size_t length,
                                             std::size_t bpp);

// Writes `row` filtered with `filter` to `out` (`length` bytes, and up to kPngRowPadding
// bytes of scratch after them).
void png_filter_row(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prior, std::size_t length,
                    std::size_t bpp, std::uint8_t* out);

}  // namespace korvane
