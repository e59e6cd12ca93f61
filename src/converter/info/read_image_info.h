#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "converter/errors/result.h"
#include "converter/info/image_info.h"

namespace korvane {

// The facts of a picture file, from its header whenever the header tells enough, else by
// decoding it. Answers are cached per resolved path while the file's modification time
// and size stay the same; the file's existence, kind and size are checked on every call,
// and failures are never cached.
// Errors: "File does not exist: <quoted path>"; "Failed to read file metadata" over the
// system's error; "Path is a folder, not an image: <quoted path>"; the input-size ceiling;
// the detection and decoding errors.
Result<ImageInfo> read_image_info(const std::filesystem::path& path);

// How often read_image_info went past its cache, for tests and benchmarks.
struct ImageInfoCounters {
  std::atomic<std::uint64_t> content_reads{0};  // requests that read the file's content
  std::atomic<std::uint64_t> full_decodes{0};   // requests answered by decoding the pixels
};
ImageInfoCounters& image_info_counters();

}  // namespace korvane
