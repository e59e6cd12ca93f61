/*
 * Turns raw fuzz bytes into a scratch file whose extension the first byte selects.
 */
#include "fuzz_input_file.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace korvane::fuzz {
namespace {

const char* const kExtensions[] = {".bmp", ".ico", ".png", ".jpg", ".gif", ".webp", ".tif", ".avif", ".heic", ".dat"};

}  // namespace

std::optional<std::filesystem::path> write_fuzz_input(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return std::nullopt;
  // Fixed once per process, so parallel fuzzers keep apart while one process reuses a path per
  // extension.
  static const std::string base = "/dev/shm/korvane-fuzz-" + std::to_string(::getpid());
  // With ten extensions, a first byte of 23 gives index 3, ".jpg".
  const std::filesystem::path path = base + kExtensions[data[0] % (sizeof kExtensions / sizeof kExtensions[0])];
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return std::nullopt;
  // A one-byte input leaves an empty file: 0 bytes written equals size - 1.
  const bool written = std::fwrite(data + 1, 1, size - 1, file) == size - 1;
  if (std::fclose(file) != 0 || !written) return std::nullopt;
  return path;
}

}  // namespace korvane::fuzz
