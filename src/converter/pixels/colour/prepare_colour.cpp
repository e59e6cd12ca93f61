#include "converter/pixels/colour/prepare_colour.h"

#include "converter/pixels/colour/srgb_conversion.h"

namespace korvane {

ColourOutcome convert_with_colour_warning(const Picture& picture, std::span<const std::uint8_t> profile,
                                          IccColourSpace kind, bool keep_profile_on_failure) {
  ColourOutcome outcome;
  Result<Picture> converted = convert_picture_to_srgb(picture, profile);
  if (converted.ok()) {
    outcome.convertedPicture.emplace(std::move(converted).value());
    outcome.convertedToSrgb = true;
  } else if (keep_profile_on_failure) {
    outcome.embedProfile = profile;
  } else {
    outcome.warning = kind == IccColourSpace::Cmyk ? kCmykProfileWarning : kProfileNotAppliedWarning;
  }
  return outcome;
}

ColourOutcome prepare_colour(const Picture& picture, std::span<const std::uint8_t> profile,
                             const ConversionOptions& options) {
  if (profile.empty()) return {};
  const bool colour_target = !is_grey(picture.kind()) || options.format == OutputFormat::Avif ||
                             options.format == OutputFormat::Webp;
  const IccColourSpace target = colour_target ? IccColourSpace::Rgb : IccColourSpace::Gray;
  const IccColourSpace kind = icc_colour_space(profile);

  ColourOutcome outcome;
  if (kind == target) {
    if (options.colorProfile == ColorProfile::Keep) {
      // An sRGB-like profile adds nothing when metadata are being stripped anyway.
      if (!(options.stripMetadata && profile_is_srgb_equivalent(profile))) outcome.embedProfile = profile;
      return outcome;
    }
    if (profile_is_srgb_equivalent(profile)) return outcome;
    return convert_with_colour_warning(picture, profile, kind, true);
  }
  if (profile_is_srgb_equivalent(profile)) return outcome;
  return convert_with_colour_warning(picture, profile, kind, false);
}

}  // namespace korvane
