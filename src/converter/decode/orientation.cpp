/*
 * Applies EXIF orientations, either to a finished picture or row by row while a decoder fills it.
 * Mirrors and the half turn need only row placement and reversal within a row. Quarter turns go
 * through transpose_band, which moves a band of source rows at a time; apply_orientation feeds it
 * from the picture itself, and OrientedRowWriter from a buffer it fills first. With the writer,
 * each row is fetched with row(), filled, then passed to commit().
 */
#include "converter/decode/orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace korvane {

namespace {

// A pixel as plain bytes, so that pointer steps and swaps move whole pixels whatever their sample
// type.
template <std::size_t N>
struct Pixel {
  std::uint8_t b[N];
};

template <std::size_t N>
void reverse_row_t(std::uint8_t* row, std::uint32_t width) {
  auto* p = reinterpret_cast<Pixel<N>*>(row);
  std::reverse(p, p + width);
}

// Turns the run-time pixel size into a template argument. The cases cover 1 to 4 channels of 1, 2
// or 4 bytes; another size leaves the row as it is.
void reverse_row(std::uint8_t* row, std::uint32_t width, std::size_t pixel_bytes) {
  switch (pixel_bytes) {
    case 1: reverse_row_t<1>(row, width); break;
    case 2: reverse_row_t<2>(row, width); break;
    case 3: reverse_row_t<3>(row, width); break;
    case 4: reverse_row_t<4>(row, width); break;
    case 6: reverse_row_t<6>(row, width); break;
    case 8: reverse_row_t<8>(row, width); break;
    case 12: reverse_row_t<12>(row, width); break;
    case 16: reverse_row_t<16>(row, width); break;
    default: break;
  }
}

// Writes `rows` source rows starting at source row y0 (stride `src_stride`) into a quarter-turned
// destination. For source pixel (x, y) of a W × H source:
//   5: (y, x)    6: (H-1-y, x)    7: (H-1-y, W-1-x)    8: (y, W-1-x)
// Each source column x becomes destination row x or W-1-x, and the band's rows land as one run
// of `rows` adjacent pixels in it, so every destination row is touched once per band.
template <std::size_t N>
void transpose_band_t(const std::uint8_t* src, std::size_t src_stride, std::uint32_t y0, std::uint32_t rows,
                      std::uint32_t src_w, std::uint32_t src_h, std::uint8_t orientation, Picture& dest) {
  using P = Pixel<N>;
  const bool mirror_rows = orientation == 7 || orientation == 8;    // destination row W-1-x
  const bool descending_cols = orientation == 6 || orientation == 7;  // destination column H-1-y
  for (std::uint32_t x = 0; x < src_w; ++x) {
    const std::uint32_t dy = mirror_rows ? src_w - 1 - x : x;
    P* out = reinterpret_cast<P*>(dest.row(dy));
    const std::uint8_t* in = src + std::size_t{x} * N;
    // With src_h 10, y0 4 and 4 rows, writing starts at column 10 - 4 - 4 = 2, and source rows 7,
    // 6, 5, 4 fill columns 2 to 5.
    if (descending_cols) {
      // The band's last row lands leftmost: walk the band upwards so the writes run forwards.
      P* o = out + (src_h - y0 - rows);
      for (std::uint32_t i = rows; i-- > 0; ++o) {
        std::memcpy(o, in + src_stride * i, N);
      }
    } else {
      P* o = out + y0;
      for (std::uint32_t i = 0; i < rows; ++i) {
        std::memcpy(o + i, in + src_stride * i, N);
      }
    }
  }
}

void transpose_band(const std::uint8_t* src, std::size_t src_stride, std::uint32_t y0, std::uint32_t rows,
                    std::uint32_t src_w, std::uint32_t src_h, std::uint8_t orientation, std::size_t pixel_bytes,
                    Picture& dest) {
  switch (pixel_bytes) {
    case 1: transpose_band_t<1>(src, src_stride, y0, rows, src_w, src_h, orientation, dest); break;
    case 2: transpose_band_t<2>(src, src_stride, y0, rows, src_w, src_h, orientation, dest); break;
    case 3: transpose_band_t<3>(src, src_stride, y0, rows, src_w, src_h, orientation, dest); break;
    case 4: transpose_band_t<4>(src, src_stride, y0, rows, src_w, src_h, orientation, dest); break;
    case 6: transpose_band_t<6>(src, src_stride, y0, rows, src_w, src_h, orientation, dest); break;
    case 8: transpose_band_t<8>(src, src_stride, y0, rows, src_w, src_h, orientation, dest); break;
    case 12: transpose_band_t<12>(src, src_stride, y0, rows, src_w, src_h, orientation, dest); break;
    case 16: transpose_band_t<16>(src, src_stride, y0, rows, src_w, src_h, orientation, dest); break;
    default: break;
  }
}

std::size_t pixel_bytes_of(PixelKind kind) { return std::size_t{channel_count(kind)} * bytes_per_sample(kind); }

}  // namespace

void apply_orientation(Picture& picture, std::uint8_t orientation) {
  const std::uint32_t w = picture.width();
  const std::uint32_t h = picture.height();
  if (orientation < 2 || orientation > 8 || picture.empty()) return;
  const std::size_t px = pixel_bytes_of(picture.kind());
  const std::size_t row_bytes = picture.row_bytes();
  switch (orientation) {
    case 2:
      for (std::uint32_t y = 0; y < h; ++y) reverse_row(picture.row(y), w, px);
      return;
    case 3:
      // A half turn: swap rows from both ends and reverse each.
      for (std::uint32_t y = 0; y < h / 2; ++y) {
        std::uint8_t* a = picture.row(y);
        std::uint8_t* b = picture.row(h - 1 - y);
        std::swap_ranges(a, a + row_bytes, b);
        reverse_row(a, w, px);
        reverse_row(b, w, px);
      }
      // With an odd height the middle row has no partner to swap with but must still be reversed:
      // for h = 5 that is row 2.
      if (h % 2 == 1) reverse_row(picture.row(h / 2), w, px);
      return;
    case 4:
      for (std::uint32_t y = 0; y < h / 2; ++y) {
        std::swap_ranges(picture.row(y), picture.row(y) + row_bytes, picture.row(h - 1 - y));
      }
      return;
    default: {
      Picture turned(picture.kind(), h, w);
      const std::uint32_t band = OrientedRowWriter::band_rows_for(row_bytes);
      for (std::uint32_t y0 = 0; y0 < h; y0 += band) {
        // The last band may be shorter: 600 rows in bands of 256 give 256, 256 and 88.
        const std::uint32_t rows = std::min(band, h - y0);
        transpose_band(picture.row(y0), row_bytes, y0, rows, w, h, orientation, px, turned);
      }
      // The source is read until the last band is done, so it is replaced only here.
      picture = std::move(turned);
      return;
    }
  }
}

std::uint32_t OrientedRowWriter::band_rows_for(std::size_t row_bytes) {
  constexpr std::size_t kBandBytes = std::size_t{4} << 20;
  // A 12000-byte row would allow 349 rows and is held to 256; a 40000-byte row gives 104; a
  // 400000-byte row would allow 10 and is raised to 16. Treating an empty row as one byte avoids a
  // division by zero.
  return static_cast<std::uint32_t>(std::clamp<std::size_t>(kBandBytes / std::max<std::size_t>(row_bytes, 1), 16, 256));
}

// An orientation outside 1 to 8 is taken as 1. band_rows_ is computed from src_row_bytes_, which
// therefore has to stay declared before it in the class, and it is at least 1 because row()
// divides by it.
OrientedRowWriter::OrientedRowWriter(Picture& dest, std::uint32_t src_width, std::uint32_t src_height,
                                     std::uint8_t orientation)
    : dest_(dest), src_width_(src_width), src_height_(src_height),
      orientation_(orientation >= 1 && orientation <= 8 ? orientation : 1),
      pixel_bytes_(pixel_bytes_of(dest.kind())),
      src_row_bytes_(std::size_t{src_width} * pixel_bytes_of(dest.kind())),
      band_rows_(std::min(band_rows_for(src_row_bytes_), std::max<std::uint32_t>(src_height, 1))) {
  if (orientation_swaps_sides(orientation_)) {
    band_ = std::make_unique<std::uint8_t[]>(src_row_bytes_ * band_rows_);
  }
}

// For orientations 1 to 4 the decoder writes straight into the destination, from the bottom up for
// 3 and 4. For quarter turns it gets a slot in the band buffer, which is reused by the next band,
// so the pointer must not be kept after the commit.
std::uint8_t* OrientedRowWriter::row(std::uint32_t y) {
  switch (orientation_) {
    case 1: case 2: return dest_.row(y);
    case 3: case 4: return dest_.row(src_height_ - 1 - y);
    default: {
      const std::uint32_t band = y / band_rows_;
      // flush_band() places the rows by band_index_, so it has to run before the index moves on.
      if (band != band_index_ && band_rows_done_ > 0) flush_band();
      band_index_ = band;
      return band_.get() + src_row_bytes_ * (y % band_rows_);
    }
  }
}

// Relies on row(y) having been called first, since that sets the current band. Left-right reversal
// waits until now because it needs the complete row.
void OrientedRowWriter::commit(std::uint32_t y) {
  switch (orientation_) {
    case 1: case 4: return;
    case 2: reverse_row(dest_.row(y), src_width_, pixel_bytes_); return;
    case 3: reverse_row(dest_.row(src_height_ - 1 - y), src_width_, pixel_bytes_); return;
    default: {
      // Rows are counted, not tracked by number, so they may come in any order within a band, but
      // each must be committed exactly once.
      ++band_rows_done_;
      const std::uint32_t first = band_index_ * band_rows_;
      // The final band is full early: with 600 rows in bands of 256 it starts at 512 and needs
      // only 88.
      const std::uint32_t rows_in_band = std::min(band_rows_, src_height_ - first);
      if (band_rows_done_ >= rows_in_band) flush_band();
      return;
    }
  }
}

// Writes out the whole current band, however many of its rows were committed, and resets the count
// for the next one.
void OrientedRowWriter::flush_band() {
  const std::uint32_t first = band_index_ * band_rows_;
  const std::uint32_t rows = std::min(band_rows_, src_height_ - first);
  transpose_band(band_.get(), src_row_bytes_, first, rows, src_width_, src_height_, orientation_, pixel_bytes_, dest_);
  band_rows_done_ = 0;
}

}  // namespace korvane
