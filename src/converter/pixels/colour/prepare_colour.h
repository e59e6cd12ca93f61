#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "converter/picture/picture.h"
#include "converter/pixels/colour/icc_profile.h"
#include "converter/records/conversion_options.h"

namespace korvane {

// What to encode after colour handling.
struct ColourOutcome {
  // The pixels converted to sRGB; none means the input picture is encoded as it is.
  std::optional<Picture> convertedPicture;
  // The profile to embed: always the source profile, borrowed from the caller.
  std::optional<std::span<const std::uint8_t>> embedProfile;
  // A warning for the conversion result.
  std::optional<std::string> warning;
  bool convertedToSrgb = false;
};

inline constexpr const char* kCmykProfileWarning =
    "This picture has a CMYK colour profile, which cannot be carried over or converted; colours may look "
    "slightly different";
inline constexpr const char* kProfileNotAppliedWarning =
    "The colour profile of this picture could not be applied; colours may look slightly different";

// Decides from the source profile, the picture and the options whether the picture is
// encoded with its profile, without it, or converted to sRGB. Never fails: a conversion that
// fails keeps the profile or gives a warning. `profile` empty means none.
ColourOutcome prepare_colour(const Picture& picture, std::span<const std::uint8_t> profile,
                             const ConversionOptions& options);

// The length of the profile that prepare_colour would have the encoder embed (0 for none),
// with the same decision. Where the decision hangs on whether the conversion to sRGB
// succeeds, only a one-pixel picture of the same kind is converted: success depends on the
// profile and the pixel kind alone, never on the pixels.
std::size_t embedded_profile_length(const Picture& picture, std::span<const std::uint8_t> profile,
                                    const ConversionOptions& options);

// Converts to sRGB; on failure, keeps the profile (keep_profile_on_failure) or gives the
// colour warning for the profile's kind.
ColourOutcome convert_with_colour_warning(const Picture& picture, std::span<const std::uint8_t> profile,
                                          IccColourSpace kind, bool keep_profile_on_failure);

}  // namespace korvane
