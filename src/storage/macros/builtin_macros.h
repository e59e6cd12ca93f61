#pragma once

#include <string_view>
#include <vector>

#include "storage/records/presets.h"

namespace korvane {

// The three macros every user has, in list order, each with isBuiltin set and no output
// folder. Made afresh on every call and never stored.
std::vector<Macro> builtin_macros();

// Whether two macro names are the same name: compared after trimming Unicode white space
// and full, locale-independent lower-casing.
bool names_equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace korvane
