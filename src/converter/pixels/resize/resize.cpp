/*
 * Produces a picture of a requested size by resampling, by cutting out the centre, or by both in
 * that order. The mode step compares the target with the source, resamples only when the sizes
 * differ, and then crops whichever picture is current. Impossible sizes, oversized results and
 * failed allocations while resampling come back as errors instead of exceptions. The source is
 * never changed, and the caller always receives a picture of its own.
 */
#include "converter/pixels/resize/resize.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "converter/pixels/resize/convolution_resampler.h"

namespace korvane {

namespace {

// A resized picture may need more memory than a decoded one (a 16-bit RGBA picture of
// 16384×16384 takes 2 GiB); anything beyond the largest valid target is refused.
constexpr std::uint64_t kMaxResizedBytes = std::uint64_t{4} << 30;

}  // namespace

// The same-size test comes first, so an unchanged size returns a copy before any other check is
// made. The memory limit is tested before the output is allocated, and a result of exactly 4 GiB
// still passes.
Result<Picture> resize_image(const Picture& picture, std::uint32_t width, std::uint32_t height,
                             ResizeAlgorithm algorithm, unsigned threads) {
  if (width == picture.width() && height == picture.height()) return picture.clone();
  if (width == 0 || height == 0) {
    return error_from_format_args("Cannot resize to an empty ({}\u00d7{}) image", width, height);
  }
  if (picture.empty()) {
    return resize_error_context(fmt::format("the picture to resize is empty ({}\u00d7{})", picture.width(),
                                            picture.height()));
  }
  if (picture_byte_size(picture.kind(), width, height) > kMaxResizedBytes) {
    return resize_error_context(fmt::format("a {}\u00d7{} picture would need too much memory", width, height));
  }
  try {
    Picture out(picture.kind(), width, height);
    if (algorithm == ResizeAlgorithm::Nearest) {
      pixels::nearest_resize(picture, out);
    } else {
      KV_TRY(pixels::convolve_resize(picture, out, algorithm, threads));
    }
    return out;
  } catch (const std::bad_alloc&) {
    // Only allocation failure is turned into an error result here; other exceptions travel on to
    // the caller.
    return resize_error_context("out of memory");
  }
}

Picture crop_picture(const Picture& picture, std::uint32_t width, std::uint32_t height) {
  // Clamping first keeps the unsigned subtractions below from wrapping. Cutting 40 columns out of
  // 101 starts at (101 - 40) / 2 = 30 and leaves 31 on the right.
  const std::uint32_t cw = std::min(width, picture.width());
  const std::uint32_t ch = std::min(height, picture.height());
  const std::uint32_t x = (picture.width() - cw) / 2;
  const std::uint32_t y = (picture.height() - ch) / 2;
  Picture out(picture.kind(), cw, ch);
  const std::size_t pixel_bytes = std::size_t{picture.channels()} * bytes_per_sample(picture.kind());
  for (std::uint32_t row = 0; row < ch; ++row) {
    std::memcpy(out.row(row), picture.row(y + row) + x * pixel_bytes, out.row_bytes());
  }
  return out;
}

Result<Picture> apply_resize_mode(const Picture& picture, const TargetSize& target, ResizeAlgorithm algorithm,
                                  unsigned threads) {
  const bool resample = target.resizeWidth != picture.width() || target.resizeHeight != picture.height();
  std::optional<Picture> resized;
  if (resample) {
    Result<Picture> r = resize_image(picture, target.resizeWidth, target.resizeHeight, algorithm, threads);
    if (!r.ok()) return std::move(r).error();
    resized.emplace(std::move(r).value());
  }
  // Refers to either the new picture or the caller's own, so a crop without resampling cuts
  // straight from the source and makes no full copy first.
  const Picture& current = resized ? *resized : picture;
  if (target.crop && (target.resizeWidth > target.cropWidth || target.resizeHeight > target.cropHeight)) {
    return crop_picture(current, target.cropWidth, target.cropHeight);
  }
  // The resampled picture belongs to this function and can be moved out; the source is only
  // borrowed, so it has to be cloned.
  if (resized) return std::move(*resized);
  return picture.clone();
}

}  // namespace korvane
