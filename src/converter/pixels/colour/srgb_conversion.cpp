/*
 * Converts a picture's pixels from its profile's colours to sRGB by one of two routes. The RGB
 * route brings the picture to an 8-bit or 16-bit RGB kind and transforms it row by row; the grey
 * route runs every possible level through the engine once and then looks samples up. The public
 * function picks the route from the profile's space and the picture's kind, and refuses pairs that
 * neither can take. Each route opens its own engine session, so its error texts quote that
 * session's last message.
 */
#include "converter/pixels/colour/srgb_conversion.h"

#include <new>
#include <vector>

#include "converter/picture/pixel_conversion.h"
#include "converter/pixels/colour/icc_profile.h"
#include "converter/pixels/colour/lcms_session.h"

namespace korvane {

namespace {

using pixels::LcmsSession;

AppError unreadable_profile(const LcmsSession& lcms) {
  return error_from_format_args("The colour profile could not be read ({})", lcms.last_error());
}

AppError unconvertible_profile(const LcmsSession& lcms) {
  return error_from_format_args("The colour profile cannot be converted to sRGB ({})", lcms.last_error());
}

// Knows only the four integer RGB kinds; others give 0, so a kind has to pass through
// rgb_transform_kind first.
cmsUInt32Number lcms_format(PixelKind kind) {
  switch (kind) {
    case PixelKind::Rgb8: return TYPE_RGB_8;
    case PixelKind::Rgba8: return TYPE_RGBA_8;
    case PixelKind::Rgb16: return TYPE_RGB_16;
    case PixelKind::Rgba16: return TYPE_RGBA_16;
    default: return 0;
  }
}

// The kind that goes through the RGB transform in place of one it cannot take directly.
PixelKind rgb_transform_kind(PixelKind kind) {
  switch (kind) {
    case PixelKind::L8: return PixelKind::Rgb8;
    case PixelKind::La8: return PixelKind::Rgba8;
    // Sixteen-bit grey and float share a target, since both would lose precision in 8 bits; alpha
    // decides between Rgb16 and Rgba16.
    case PixelKind::L16:
    case PixelKind::Rgb32F: return PixelKind::Rgb16;
    case PixelKind::La16:
    case PixelKind::Rgba32F: return PixelKind::Rgba16;
    default: return kind;
  }
}

Result<Picture> rgb_to_srgb(const Picture& input, std::span<const std::uint8_t> profile) {
  LcmsSession lcms;
  auto source = lcms.open_profile(profile);
  if (!source) return unreadable_profile(lcms);
  const PixelKind kind = rgb_transform_kind(input.kind());
  // Grey and float pictures are first brought to a kind the 8/16-bit transforms take.
  std::optional<Picture> widened;
  // The widened copy lives in the optional until the function returns, because `picture` below may
  // refer to it. A picture that already has a suitable kind is used without a copy.
  if (kind != input.kind()) widened.emplace(convert_pixel_kind(input, kind));
  const Picture& picture = widened ? *widened : input;

  auto srgb = lcms.srgb_profile();
  // The same format serves both sides, so input and output have equal channel counts and alpha has
  // a place to be copied to.
  const cmsUInt32Number format = lcms_format(kind);
  auto transform = lcms.transform(source, format, srgb, format);
  if (!transform) return unconvertible_profile(lcms);
  Picture out(kind, picture.width(), picture.height());
  // Row by row: a whole picture's pixel count need not fit the engine's 32-bit count.
  for (std::uint32_t y = 0; y < picture.height(); ++y) {
    cmsDoTransform(transform.get(), picture.row(y), out.row(y), picture.width());
  }
  return out;
}

// A grey profile: every level once through the engine, then a table lookup per sample.
Result<Picture> grey_to_srgb(const Picture& picture, std::span<const std::uint8_t> profile) {
  LcmsSession lcms;
  auto source = lcms.open_profile(profile);
  if (!source) return unreadable_profile(lcms);
  auto srgb = lcms.srgb_profile();
  // Sample width selects the table size: 65536 levels for 16-bit samples, 256 otherwise.
  const bool wide = sample_type(picture.kind()) == SampleType::U16;
  auto transform = wide ? lcms.transform(source, TYPE_GRAY_16, srgb, TYPE_RGB_16)
                        : lcms.transform(source, TYPE_GRAY_8, srgb, TYPE_RGB_8);
  if (!transform) return unconvertible_profile(lcms);

  const std::uint32_t channels = picture.channels();
  // Widened before multiplying: 70000 × 70000 is 4,900,000,000, more than 32 bits hold.
  const std::size_t pixels = std::size_t{picture.width()} * picture.height();
  // Keeps the grey kind, unlike the RGB route, which returns a grey picture as RGB.
  Picture out(picture.kind(), picture.width(), picture.height());
  if (wide) {
    std::vector<std::uint16_t> levels(65536), rgb(65536 * 3);
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<std::uint16_t>(i);
    cmsDoTransform(transform.get(), levels.data(), rgb.data(), 65536);
    const std::uint16_t* in = picture.u16();
    std::uint16_t* dst = out.u16();
    for (std::size_t i = 0; i < pixels; ++i) {
      // Each level owns three table entries, so level 128 reads index 128 * 3 + 1 = 385. One
      // channel is enough because the output stays grey.
      dst[i * channels] = rgb[in[i * channels] * 3 + 1];  // green of the grey level
      // Alpha never passes through the engine on this route and has to be copied by hand: pixel 5
      // has its grey at index 10 and its alpha at 11.
      if (channels == 2) dst[i * 2 + 1] = in[i * 2 + 1];
    }
  } else {
    std::uint8_t levels[256], rgb[256 * 3];
    for (int i = 0; i < 256; ++i) levels[i] = static_cast<std::uint8_t>(i);
    // The whole table is a single run of 256 pixels, however large the picture is.
    cmsDoTransform(transform.get(), levels, rgb, 256);
    const std::uint8_t* in = picture.u8();
    std::uint8_t* dst = out.u8();
    for (std::size_t i = 0; i < pixels; ++i) {
      dst[i * channels] = rgb[in[i * channels] * 3 + 1];
      if (channels == 2) dst[i * 2 + 1] = in[i * 2 + 1];
    }
  }
  return out;
}

}  // namespace

Result<Picture> convert_picture_to_srgb(const Picture& picture, std::span<const std::uint8_t> profile) {
  const IccColourSpace space = icc_colour_space(profile);
  if (space == IccColourSpace::Cmyk) return error_from_format_args(std::string("CMYK colour profiles are not supported"));
  if (space == IccColourSpace::Other) {
    return error_from_format_args(std::string("The colour profile is not an RGB profile"));
  }
  // Pictures and tables are allocated inside, and running out of memory there becomes an ordinary
  // error result, which lets callers fall back to the profile or a warning.
  try {
    if (is_grey(picture.kind())) {
      // An RGB profile can also describe a grey picture, once its level is spread over three
      // channels; a GRAY profile has no such reading for colour pixels, hence the refusal below.
      return space == IccColourSpace::Rgb ? rgb_to_srgb(picture, profile) : grey_to_srgb(picture, profile);
    }
    if (space == IccColourSpace::Gray) {
      return error_from_format_args(std::string("A greyscale colour profile cannot describe a colour image"));
    }
    return rgb_to_srgb(picture, profile);
  } catch (const std::bad_alloc&) {
    return error_from_format_args(std::string("Colour conversion failed (out of memory)"));
  }
}

}  // namespace korvane
