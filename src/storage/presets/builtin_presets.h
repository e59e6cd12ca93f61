#pragma once

#include <vector>

#include "storage/records/presets.h"

namespace korvane {

// The eight presets every user has, in list order, each with isBuiltin set. Made afresh on
// every call and never stored.
std::vector<ConversionPreset> builtin_presets();

}  // namespace korvane
