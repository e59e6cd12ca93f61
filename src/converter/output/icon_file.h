#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/errors/result.h"

namespace korvane {

inline constexpr std::uint32_t kMinIconSize = 16;
inline constexpr std::uint32_t kMaxIconSize = 256;
inline constexpr std::size_t kMaxIconSizes = 32;

// The requested edge lengths as icon entries: each 16 to 256 (the first one out of range,
// in the order given, is refused), ascending, without duplicates, 1 to 32 of them.
Result<std::vector<std::uint32_t>> normalize_icon_sizes(std::span<const std::uint32_t> sizes);

// One square icon entry: its edge length and the PNG bytes of its 8-bit RGBA picture.
struct IconEntry {
  std::uint32_t size = 0;
  std::vector<std::uint8_t> png;
};

// The ICO file holding the entries in the order given, each stored as PNG: a 6-byte header,
// one 16-byte directory record per entry (256 written as 0, planes 0, 32 bits per pixel),
// then the PNG bytes back to back. Fails with "Failed to write icon file" only when the
// entries could not fit the format's counters.
Result<std::vector<std::uint8_t>> write_ico_container(std::span<const IconEntry> entries);

}  // namespace korvane
