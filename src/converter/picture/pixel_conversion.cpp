/*
 * Converts pixel rows between layouts by turning the two run-time kinds into template types.
 * convert_pixel_row picks the source sample type, convert_row_from picks the target type, and
 * convert_row_typed then walks the pixels, using convert_sample for single channels and luma for
 * colour to grey. convert_pixel_kind runs this over each row of a new picture.
 */
#include "converter/picture/pixel_conversion.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace korvane {

namespace {

// Gives each sample type its full-scale value and its mapping to the unit range. from_unit also
// multiplies by kOpaque, so it must stay the value that unit maps to 1.
template <typename T>
struct SampleTraits;

template <>
struct SampleTraits<std::uint8_t> {
  static constexpr std::uint8_t kOpaque = 255;
  static float unit(std::uint8_t v) { return static_cast<float>(v) / 255.0f; }
};

template <>
struct SampleTraits<std::uint16_t> {
  static constexpr std::uint16_t kOpaque = 65535;
  static float unit(std::uint16_t v) { return static_cast<float>(v) / 65535.0f; }
};

template <>
struct SampleTraits<float> {
  static constexpr float kOpaque = 1.0f;
  static float unit(float v) { return v; }
};

// Unit-range value to an integer sample, clamped; NaN becomes 0.
template <typename D>
D from_unit(float v) {
  // NaN fails every comparison, so the negated test catches it along with zero and negatives. A
  // plain v <= 0 would let it through to lround.
  if (!(v > 0.0f)) return D{0};
  if (v >= 1.0f) return SampleTraits<D>::kOpaque;
  return static_cast<D>(std::lround(v * static_cast<float>(SampleTraits<D>::kOpaque)));
}

template <>
float from_unit<float>(float v) {
  return v;
}

template <typename S, typename D>
D convert_sample(S v) {
  // Samples of the same type pass untouched, so going from Rgb32F to Rgba32F keeps floats outside
  // 0..1 as they are.
  if constexpr (std::is_same_v<S, D>) {
    return v;
  } else if constexpr (std::is_same_v<S, std::uint8_t> && std::is_same_v<D, std::uint16_t>) {
    // 65535 / 255 is 257, so 255 maps exactly to 65535 and 128 to 32896.
    return static_cast<std::uint16_t>(v * 257u);
  } else if constexpr (std::is_same_v<S, std::uint16_t> && std::is_same_v<D, std::uint8_t>) {
    // Adding 128, half of 257 rounded down, makes the division round to nearest: 385 gives 513 /
    // 257 = 1, and 386 gives 514 / 257 = 2.
    return static_cast<std::uint8_t>((v + 128u) / 257u);
  } else {
    return from_unit<D>(SampleTraits<S>::unit(v));
  }
}

template <typename S, typename D>
D luma(S r, S g, S b) {
  // The weights add up to 1, which keeps the result in the range of the inputs. They are applied
  // to the stored values without undoing any gamma: 8-bit pure red gives 0.2126 * 255, rounded to
  // 54.
  const float y = 0.2126f * SampleTraits<S>::unit(r) + 0.7152f * SampleTraits<S>::unit(g) +
                  0.0722f * SampleTraits<S>::unit(b);
  if constexpr (std::is_same_v<D, float>) {
    return y;
  } else {
    return from_unit<D>(y);
  }
}

template <typename S, typename D>
void convert_row_typed(std::uint32_t src_channels, const S* src, std::uint32_t width,
                       std::uint32_t dst_channels, D* dst) {
  const bool src_grey = src_channels <= 2;
  // The channel count alone identifies the layout: 2 and 4 channels carry alpha as the last
  // sample.
  const bool src_alpha = src_channels == 2 || src_channels == 4;
  const bool dst_grey = dst_channels <= 2;
  const bool dst_alpha = dst_channels == 2 || dst_channels == 4;
  for (std::uint32_t x = 0; x < width; ++x, src += src_channels, dst += dst_channels) {
    if (dst_grey) {
      dst[0] = src_grey ? convert_sample<S, D>(src[0]) : luma<S, D>(src[0], src[1], src[2]);
    } else if (src_grey) {
      const D v = convert_sample<S, D>(src[0]);
      dst[0] = v;
      dst[1] = v;
      dst[2] = v;
    } else {
      dst[0] = convert_sample<S, D>(src[0]);
      dst[1] = convert_sample<S, D>(src[1]);
      dst[2] = convert_sample<S, D>(src[2]);
    }
    if (dst_alpha) {
      dst[dst_channels - 1] =
          src_alpha ? convert_sample<S, D>(src[src_channels - 1]) : SampleTraits<D>::kOpaque;
    }
  }
}

template <typename S>
void convert_row_from(PixelKind from, const std::uint8_t* src, std::uint32_t width, PixelKind to,
                      std::uint8_t* dst) {
  // The row must be aligned for S, as the samples are read through this pointer directly.
  const S* s = reinterpret_cast<const S*>(src);
  const std::uint32_t sc = channel_count(from);
  const std::uint32_t dc = channel_count(to);
  switch (sample_type(to)) {
    case SampleType::U8:
      convert_row_typed(sc, s, width, dc, dst);
      break;
    case SampleType::U16:
      convert_row_typed(sc, s, width, dc, reinterpret_cast<std::uint16_t*>(dst));
      break;
    case SampleType::F32:
      convert_row_typed(sc, s, width, dc, reinterpret_cast<float*>(dst));
      break;
  }
}

}  // namespace

void convert_pixel_row(PixelKind from, const std::uint8_t* src, std::uint32_t width, PixelKind to,
                       std::uint8_t* dst) {
  if (from == to) {
    std::memcpy(dst, src, std::size_t{width} * channel_count(from) * bytes_per_sample(from));
    return;
  }
  switch (sample_type(from)) {
    case SampleType::U8:
      convert_row_from<std::uint8_t>(from, src, width, to, dst);
      break;
    case SampleType::U16:
      convert_row_from<std::uint16_t>(from, src, width, to, dst);
      break;
    case SampleType::F32:
      convert_row_from<float>(from, src, width, to, dst);
      break;
  }
}

Picture convert_pixel_kind(const Picture& picture, PixelKind to) {
  if (picture.kind() == to) return picture.clone();
  // The new samples start uninitialised; the loop below writes every row in full.
  Picture out(to, picture.width(), picture.height());
  for (std::uint32_t y = 0; y < picture.height(); ++y) {
    convert_pixel_row(picture.kind(), picture.row(y), picture.width(), to, out.row(y));
  }
  return out;
}

}  // namespace korvane
