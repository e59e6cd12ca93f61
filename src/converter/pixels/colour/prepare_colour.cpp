/*
 * Chooses between embedding a source profile, dropping it and converting the pixels to sRGB. The
 * choice is made once, in plan_colour, from the pixel kind, the profile's colour space and the
 * options; prepare_colour carries it out, while embedded_profile_length only works out the
 * resulting profile size. Both must go on using the same plan, or the predicted length would no
 * longer match what is embedded.
 */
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
    // Only a view of the caller's bytes is stored, so they must outlive the outcome.
    outcome.embedProfile = profile;
  } else {
    outcome.warning = kind == IccColourSpace::Cmyk ? kCmykProfileWarning : kProfileNotAppliedWarning;
  }
  return outcome;
}

namespace {

// What the colour step does with a picture and its profile.
enum class ColourPlan {
  Nothing,        // encode the pixels as they are, without a profile
  Embed,          // encode the pixels as they are, with the profile
  ConvertOrKeep,  // convert to sRGB; embed the profile when that fails
  ConvertOrWarn,  // convert to sRGB; warn when that fails
};

ColourPlan plan_colour(PixelKind picture_kind, std::span<const std::uint8_t> profile, IccColourSpace kind,
                       const ConversionOptions& options) {
  // Must come first: an empty profile has the space Other and would otherwise end in
  // ConvertOrWarn, giving a warning for a picture without a profile.
  if (profile.empty()) return ColourPlan::Nothing;
  // AVIF and WebP count as colour targets even for grey pictures. A grey picture with a GRAY
  // profile going to WebP thus has target Rgb, does not match, and is converted or warned about.
  const bool colour_target = !is_grey(picture_kind) || options.format == OutputFormat::Avif ||
                             options.format == OutputFormat::Webp;
  const IccColourSpace target = colour_target ? IccColourSpace::Rgb : IccColourSpace::Gray;
  if (kind == target) {
    if (options.colorProfile == ColorProfile::Keep) {
      // An sRGB-like profile adds nothing when metadata are being stripped anyway.
      if (options.stripMetadata && profile_is_srgb_equivalent(profile)) return ColourPlan::Nothing;
      return ColourPlan::Embed;
    }
    if (profile_is_srgb_equivalent(profile)) return ColourPlan::Nothing;
    return ColourPlan::ConvertOrKeep;
  }
  // The profile's space does not fit the target, so it can't be embedded, whatever colorProfile
  // says; hence a failed conversion ends in a warning here.
  if (profile_is_srgb_equivalent(profile)) return ColourPlan::Nothing;
  return ColourPlan::ConvertOrWarn;
}

}  // namespace

ColourOutcome prepare_colour(const Picture& picture, std::span<const std::uint8_t> profile,
                             const ConversionOptions& options) {
  const IccColourSpace kind = icc_colour_space(profile);
  ColourOutcome outcome;
  switch (plan_colour(picture.kind(), profile, kind, options)) {
    case ColourPlan::Nothing: return outcome;
    case ColourPlan::Embed: outcome.embedProfile = profile; return outcome;
    case ColourPlan::ConvertOrKeep: return convert_with_colour_warning(picture, profile, kind, true);
    case ColourPlan::ConvertOrWarn: return convert_with_colour_warning(picture, profile, kind, false);
  }
  return outcome;
}

std::size_t embedded_profile_length(const Picture& picture, std::span<const std::uint8_t> profile,
                                    const ConversionOptions& options) {
  switch (plan_colour(picture.kind(), profile, icc_colour_space(profile), options)) {
    case ColourPlan::Nothing:
    // Neither result of ConvertOrWarn, converted pixels or a warning, embeds a profile.
    case ColourPlan::ConvertOrWarn: return 0;
    case ColourPlan::Embed: return profile.size();
    case ColourPlan::ConvertOrKeep: {
      const Picture probe = Picture::zeroed(picture.kind(), 1, 1);
      // A conversion that works drops the profile, so nothing is embedded; one that fails keeps it
      // at full length.
      return convert_picture_to_srgb(probe, profile).ok() ? 0 : profile.size();
    }
  }
  return 0;
}

}  // namespace korvane
