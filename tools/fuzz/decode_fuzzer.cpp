// libFuzzer target for the decoders, mostly the bitmap and icon readers that are our own code.
// The first input byte picks the file name's extension (detection reads the content first, so
// every decoder is reachable); the rest is the file. Built by scripts/fuzz-decode with clang,
// never by the project build.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "converter/decode/decode_image.h"

namespace {

const char* const kExtensions[] = {".bmp", ".ico", ".png", ".jpg", ".gif", ".webp", ".tif", ".dat"};

std::filesystem::path scratch_path(const char* extension) {
  static const std::string base = "/dev/shm/korvane-fuzz-" + std::to_string(::getpid());
  return base + extension;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const char* extension = kExtensions[data[0] % (sizeof kExtensions / sizeof kExtensions[0])];
  const std::filesystem::path path = scratch_path(extension);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  auto decoded = korvane::decode_image(path);
  if (decoded.ok() && decoded->picture.byte_size() !=
                          korvane::picture_byte_size(decoded->picture.kind(), decoded->picture.width(),
                                                     decoded->picture.height())) {
    __builtin_trap();  // a picture whose buffer does not match its size
  }
  std::filesystem::remove(path);
  return 0;
}
