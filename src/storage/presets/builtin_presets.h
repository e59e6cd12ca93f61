#pragma once

#include <vector>

#include "storage/records/presets.h"

namespace korvane {

// The options of a built-in preset or macro: the values given, everything else at its
// default (4:2:0, profile kept, automatic depth, Lanczos, aspect locked, no upscaling).
ConversionOptions builtin_options(OutputFormat format, std::uint8_t quality, std::uint8_t speed, bool lossless,
                                  bool strip_metadata, ResizeMode resize);

// The eight presets every user has, in list order, each with isBuiltin set. Made afresh on
// every call and never stored.
std::vector<ConversionPreset> builtin_presets();

}  // namespace korvane
