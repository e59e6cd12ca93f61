/*
 * Turns and mirrors a picture by copying each pixel to its new place in a second picture.
 * apply_avif_transform makes up to two passes, the turn first, so the mirror axis refers to the
 * picture as already turned. In each pass apply_move allocates the result, picks the move_pixels
 * instance for the pixel size and then replaces the caller's picture.
 */
#include <algorithm>
#include <cstring>

#include "converter/decode/avif/avif_header.h"

namespace korvane {

namespace {

// Where source pixel (x, y) of a w × h picture lands, and the size of the result.
enum class Move : std::uint8_t { TurnAnticlockwise, TurnHalf, TurnClockwise, FlipTopBottom, FlipLeftRight };

// B is the pixel size in bytes, a constant so that each memcpy has a fixed length. Both buffers
// are addressed as rows without padding and must not overlap.
template <std::size_t B>
void move_pixels(const std::uint8_t* src, std::uint32_t w, std::uint32_t h, std::uint8_t* dst, Move move) {
  const bool swaps = move == Move::TurnAnticlockwise || move == Move::TurnClockwise;
  const std::size_t dst_w = swaps ? h : w;
  // Blocks keep both the rows read and the rows written in cache for the quarter turns.
  constexpr std::uint32_t kBlock = 64;
  for (std::uint32_t by = 0; by < h; by += kBlock) {
    const std::uint32_t y_end = std::min(h, by + kBlock);
    for (std::uint32_t bx = 0; bx < w; bx += kBlock) {
      const std::uint32_t x_end = std::min(w, bx + kBlock);
      for (std::uint32_t y = by; y < y_end; ++y) {
        const std::uint8_t* s = src + (std::size_t{y} * w + bx) * B;
        for (std::uint32_t x = bx; x < x_end; ++x, s += B) {
          std::size_t dx = x;
          std::size_t dy = y;
          // In a 3 × 2 picture the top right pixel (2, 0) lands at (0, 0) when turned
          // anticlockwise and at (1, 2) when turned clockwise. The flips change one coordinate and
          // keep the other from its start value.
          switch (move) {
            case Move::TurnAnticlockwise: dx = y; dy = w - 1 - x; break;
            case Move::TurnHalf: dx = w - 1 - x; dy = h - 1 - y; break;
            case Move::TurnClockwise: dx = h - 1 - y; dy = x; break;
            case Move::FlipTopBottom: dy = h - 1 - y; break;
            case Move::FlipLeftRight: dx = w - 1 - x; break;
          }
          std::memcpy(dst + (dy * dst_w + dx) * B, s, B);
        }
      }
    }
  }
}

void apply_move(Picture& picture, Move move) {
  const std::uint32_t w = picture.width();
  const std::uint32_t h = picture.height();
  const bool swaps = move == Move::TurnAnticlockwise || move == Move::TurnClockwise;
  Picture out(picture.kind(), swaps ? h : w, swaps ? w : h);
  // A pixel moves as one block of bytes, so only its size matters: four 16-bit channels make 8.
  const std::size_t pixel_bytes = std::size_t{picture.channels()} * bytes_per_sample(picture.kind());
  const std::uint8_t* src = picture.data();
  std::uint8_t* dst = out.data();
  switch (pixel_bytes) {
    case 1: move_pixels<1>(src, w, h, dst, move); break;
    case 2: move_pixels<2>(src, w, h, dst, move); break;
    case 3: move_pixels<3>(src, w, h, dst, move); break;
    case 4: move_pixels<4>(src, w, h, dst, move); break;
    case 6: move_pixels<6>(src, w, h, dst, move); break;
    case 8: move_pixels<8>(src, w, h, dst, move); break;
    case 12: move_pixels<12>(src, w, h, dst, move); break;
    case 16: move_pixels<16>(src, w, h, dst, move); break;
    default: return;  // no pixel kind has another size
  }
  // This must come after the copying, because src points into the old picture.
  picture = std::move(out);
}

}  // namespace

void apply_avif_transform(Picture& picture, const AvifHeaderInfo& header) {
  if (picture.empty()) return;
  switch (header.rotation & 3) {
    case 1: apply_move(picture, Move::TurnAnticlockwise); break;
    case 2: apply_move(picture, Move::TurnHalf); break;
    case 3: apply_move(picture, Move::TurnClockwise); break;
    default: break;
  }
  if (header.hasMirror) apply_move(picture, header.mirrorAxis == 0 ? Move::FlipTopBottom : Move::FlipLeftRight);
}

}  // namespace korvane
