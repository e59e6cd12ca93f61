#pragma once

#include <cstdint>
#include <span>

namespace korvane {

// The colour space an ICC profile describes, from its header.
enum class IccColourSpace : std::uint8_t { Rgb = 0, Gray = 1, Cmyk = 2, Other = 3 };

// From the header: a profile shorter than 128 bytes or without the `acsp` signature is Other.
IccColourSpace icc_colour_space(std::span<const std::uint8_t> profile);

// Whether the bytes contain "sRGB" in ASCII or in UTF-16 big-endian.
bool profile_names_srgb(std::span<const std::uint8_t> profile);

// Whether converting to sRGB would change nothing worth a conversion: for an RGB profile,
// every one of 248 probe colours comes back within 2 levels through the colour engine;
// otherwise (or when the engine cannot use the profile) whether the profile names sRGB.
// GRAY and CMYK profiles never are.
bool profile_is_srgb_equivalent(std::span<const std::uint8_t> profile);

}  // namespace korvane
