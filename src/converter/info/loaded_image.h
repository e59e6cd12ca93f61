#pragma once

#include <cstdint>
#include <filesystem>

#include "converter/picture/picture.h"

namespace korvane {

// A decoded input with the identity of the file it came from. Built once, then shared
// read-only (std::shared_ptr<const LoadedImage>) by every command and job that uses it.
struct LoadedImage {
  DecodedImage decoded;
  std::filesystem::path path;  // resolve_input_path of the input, not the path as given
  std::int64_t modifiedSeconds = 0;  // modification time, seconds since the Unix epoch
  std::uint32_t modifiedNanos = 0;   // its sub-second part
  std::uint64_t size = 0;            // file size in bytes at load time
};

}  // namespace korvane
