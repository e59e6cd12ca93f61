#pragma once

#include <cstdint>
#include <span>

namespace korvane {

// The PNG file of the built-in tray icon (32 x 32, 8-bit RGBA).
std::span<const std::uint8_t> builtin_tray_icon_png();

}  // namespace korvane
