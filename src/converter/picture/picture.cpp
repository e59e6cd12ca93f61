/*
 * Computes how much memory a picture needs and builds pictures over a buffer of exactly that size.
 * The row offsets in the class depend on that match.
 */
#include "converter/picture/picture.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace korvane {

const char* pixel_kind_name(PixelKind kind) {
  switch (kind) {
    case PixelKind::L8: return "L8";
    case PixelKind::La8: return "La8";
    case PixelKind::Rgb8: return "Rgb8";
    case PixelKind::Rgba8: return "Rgba8";
    case PixelKind::L16: return "L16";
    case PixelKind::La16: return "La16";
    case PixelKind::Rgb16: return "Rgb16";
    case PixelKind::Rgba16: return "Rgba16";
    case PixelKind::Rgb32F: return "Rgb32F";
    case PixelKind::Rgba32F: return "Rgba32F";
  }
  return "";
}

std::uint64_t picture_byte_size(PixelKind kind, std::uint64_t width, std::uint64_t height) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t per_pixel = std::uint64_t{channel_count(kind)} * bytes_per_sample(kind);
  // Dividing first detects an overflow before the product can wrap; the zero test protects the
  // division. As an example without overflow, Rgba16 takes 4 * 2 = 8 bytes a pixel, so 100 x 50
  // gives 40000.
  if (width != 0 && height > kMax / width) return kMax;
  const std::uint64_t pixels = width * height;
  if (pixels != 0 && per_pixel > kMax / pixels) return kMax;
  return pixels * per_pixel;
}

Picture::Picture(PixelKind kind, std::uint32_t width, std::uint32_t height)
    : kind_(kind), width_(width), height_(height),
      bytes_(static_cast<std::size_t>(picture_byte_size(kind, width, height))) {}

Picture::Picture(PixelKind kind, std::uint32_t width, std::uint32_t height, PixelBuffer bytes)
    : kind_(kind), width_(width), height_(height), bytes_(std::move(bytes)) {
  // Checked only in builds with assertions on; the caller must pass a buffer of exactly this size.
  assert(bytes_.size() == picture_byte_size(kind, width, height));
}

Picture Picture::zeroed(PixelKind kind, std::uint32_t width, std::uint32_t height) {
  Picture picture(kind, width, height);
  // The buffer's allocator leaves its bytes uninitialised, so they have to be cleared here.
  std::fill(picture.bytes_.begin(), picture.bytes_.end(), std::uint8_t{0});
  return picture;
}

// The buffer is copied into the by-value parameter, so the two pictures share no memory.
Picture Picture::clone() const { return Picture(kind_, width_, height_, bytes_); }

}  // namespace korvane
