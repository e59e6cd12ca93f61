/*
 * Prepares what encoders need around the pixel data: views of the metadata blocks, a test for real
 * transparency and checks of the picture size. The views own nothing, so the bundle must outlive
 * the EncodeMetadata made from it.
 */
#include "converter/encode/encoded_output.h"

#include <cstring>

namespace korvane {

namespace {

std::optional<ByteView> view_of(const std::optional<ByteBlock>& block) {
  // An empty block counts as absent, so an encoder is not handed a block of zero bytes.
  if (!block || block->empty()) return std::nullopt;
  return ByteView(block->data(), block->size());
}

template <typename T, typename Below>
bool any_alpha_below(const T* samples, std::size_t pixels, std::uint32_t channels, Below below) {
  // Alpha is the last channel: with four channels the samples read are 3, 7, 11 and so on.
  const T* alpha = samples + channels - 1;
  for (std::size_t i = 0; i < pixels; ++i, alpha += channels) {
    // One such pixel decides, so a fully opaque picture is the slowest case.
    if (below(*alpha)) return true;
  }
  return false;
}

}  // namespace

EncodeMetadata EncodeMetadata::from_bundle(const MetadataBundle& bundle) {
  return EncodeMetadata{view_of(bundle.exif), view_of(bundle.icc), view_of(bundle.xmp),
                        view_of(bundle.iptc)};
}

bool image_has_transparency(const Picture& picture) {
  const PixelKind kind = picture.kind();
  if (!has_alpha(kind)) return false;
  // Widened before multiplying, as 70000 × 70000 would not fit in 32 bits.
  const std::size_t pixels = std::size_t{picture.width()} * picture.height();
  const std::uint32_t channels = picture.channels();
  switch (sample_type(kind)) {
    case SampleType::U8:
      return any_alpha_below(picture.u8(), pixels, channels, [](std::uint8_t a) { return a < 255; });
    case SampleType::U16:
      return any_alpha_below(picture.u16(), pixels, channels,
                             [](std::uint16_t a) { return a < 65535; });
    case SampleType::F32:
      // NaN compares false, so it counts as opaque like any value of 1.0 or more.
      return any_alpha_below(picture.f32(), pixels, channels, [](float a) { return a < 1.0f; });
  }
  return false;
}

Result<PictureSize> check_not_empty(std::uint32_t width, std::uint32_t height,
                                    std::string_view format_name) {
  if (width == 0 || height == 0) {
    return error_from_format_args("Cannot encode an empty ({}\u00d7{}) image as {}", width, height,
                                  format_name);
  }
  return PictureSize{width, height};
}

Status check_max_side(std::uint32_t width, std::uint32_t height, std::uint32_t max_side,
                      std::string_view format_name, std::string_view advice) {
  // A side equal to the maximum still passes, and one side over it is enough to fail.
  if (width > max_side || height > max_side) {
    return error_from_format_args(
        "{} cannot store images larger than {} \u00d7 {} pixels (this one would be {} \u00d7 {}). {}", format_name,
        max_side, max_side, width, height, advice);
  }
  return {};
}

}  // namespace korvane
