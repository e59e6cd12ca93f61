/*
 * Gathers the application's name, version, identifier and description as compile-time constants,
 * with version and identifier forwarded from the included headers.
 */
#pragma once

#include <string_view>

#include "platform/user_folders.h"
#include "version.h"

namespace korvane {

// Who the desktop application is.
inline constexpr std::string_view kProductName = "Korvane";
inline constexpr std::string_view kProductVersion = kVersion;
inline constexpr std::string_view kProductIdentifier = platform::kAppIdentifier;
inline constexpr std::string_view kProductDescription = "Professional AVIF image converter";

}  // namespace korvane
