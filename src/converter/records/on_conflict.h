#pragma once

#include <cstdint>

namespace korvane {

// What to do when an output name is taken: write under a new free name, leave it and skip
// the file, or replace it. Codes as stored: rename 0, skip 1, overwrite 2.
enum class OnConflict : std::uint8_t { Rename, Skip, Overwrite };

}  // namespace korvane
