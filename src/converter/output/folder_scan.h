#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "converter/errors/result.h"

namespace korvane {

inline constexpr std::size_t kMaxScannedImages = 100000;
inline constexpr std::uint32_t kMaxScanDepth = 64;

// What a folder scan found: the pictures' full paths (the folder joined with the names
// below it, links never resolved) and the count of regular files that are not pictures.
struct ScanAccumulator {
  std::vector<std::filesystem::path> files;
  std::uint64_t unsupported = 0;
};

// Lists the pictures of a folder in natural name order, then (when recursive) those of each
// sub-folder depth-first, sub-folders in natural order, down to depth 64. Hidden entries,
// symbolic links and temporary outputs are passed over without being counted. Start with
// depth 0 and an empty accumulator. Fails when the folder itself cannot be listed ("Cannot
// read folder {}") or when more than 100000 pictures are found.
Status scan_folder_images(const std::filesystem::path& folder, bool recursive, std::uint32_t depth,
                          ScanAccumulator& accumulator);

}  // namespace korvane
