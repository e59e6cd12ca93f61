/*
 * Holds all preferences as one plain value that can be copied and compared field by field. A
 * default-constructed AppSettings is also what loading returns when no file exists, and what
 * recovery starts from, so changing an initialiser changes both. A new field needs a row in the
 * JSON field table too.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/records/conversion_options.h"
#include "storage/records/presets.h"

namespace korvane {

// EnumTraits<Theme> lists the JSON texts in this same order; keep the two in step.
enum class Theme : std::uint8_t { System, Light, Dark };

struct WindowPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const WindowPosition&) const = default;
};

struct WindowSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The application's preferences (settings.json). Fields in declaration order (the JSON
// keys); the member initialisers are the defaults.
struct AppSettings {
  std::optional<std::string> defaultOutputDir;
  ConversionOptions defaultOptions;
  std::vector<ConversionPreset> customPresets;
  std::vector<Macro> customMacros;
  Theme theme = Theme::System;
  bool rememberWindowPosition = true;
  // An empty optional keeps "no position stored" apart from a real position of 0, 0.
  std::optional<WindowPosition> windowPosition;
  std::optional<WindowSize> windowSize;
  bool showNotifications = true;
  bool playSoundOnComplete = false;
  bool openFolderAfterConversion = false;
  bool checkForUpdates = true;
  std::vector<std::string> recentDirectories;
  bool runInBackground = false;
  bool launchAtLogin = false;

  bool operator==(const AppSettings&) const = default;
};

}  // namespace korvane
