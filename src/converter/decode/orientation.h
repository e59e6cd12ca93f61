#pragma once

#include <cstdint>
#include <memory>

#include "converter/picture/picture.h"

namespace korvane {

// Size of a picture of w × h once an EXIF orientation (1..8; 0 = none) is applied.
inline bool orientation_swaps_sides(std::uint8_t orientation) { return orientation >= 5 && orientation <= 8; }

// Turns a picture to its display orientation, in the EXIF meaning of the values 1 to 8:
// 2 mirror left-right, 3 turn 180°, 4 mirror top-bottom, 5 transpose, 6 turn 90° clockwise,
// 7 transverse, 8 turn 270° clockwise. 0, 1 and other values change nothing. Mirrors and the
// half turn work in place; the quarter turns write one new buffer in a single pass.
void apply_orientation(Picture& picture, std::uint8_t orientation);

// Places the rows of a source picture (stored orientation) straight into the display-oriented
// destination while a decoder produces them, so no second whole-picture buffer is needed.
// Rows may arrive in any order as long as each band of `band_rows()` rows is completed before
// the next one starts (top-down and bottom-up both qualify).
class OrientedRowWriter {
 public:
  // Rows gathered before a quarter turn writes them out: many, so that every visit to a
  // destination row (each one on pages of its own) places a long run of pixels, but at most
  // a few MiB of them.
  static std::uint32_t band_rows_for(std::size_t row_bytes);

  // `dest` must already have the kind and the oriented size of a `src_width` × `src_height`
  // source.
  OrientedRowWriter(Picture& dest, std::uint32_t src_width, std::uint32_t src_height, std::uint8_t orientation);

  // Where the decoder writes source row y (src_width pixels of the destination's kind).
  std::uint8_t* row(std::uint32_t y);
  // Source row y is complete.
  void commit(std::uint32_t y);

 private:
  void flush_band();

  Picture& dest_;
  std::uint32_t src_width_;
  std::uint32_t src_height_;
  std::uint8_t orientation_;
  std::size_t pixel_bytes_;
  std::size_t src_row_bytes_;
  std::uint32_t band_rows_;
  // Quarter turns only: the rows of the current band.
  std::unique_ptr<std::uint8_t[]> band_;
  std::uint32_t band_index_ = 0;
  std::uint32_t band_rows_done_ = 0;
};

}  // namespace korvane
