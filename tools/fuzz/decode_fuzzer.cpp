// libFuzzer target for the decoders: a whole decode of the input as a picture file.
#include <cstdint>
#include <filesystem>

#include "converter/decode/decode_image.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = korvane::fuzz::write_fuzz_input(data, size);
  if (!path) return 0;
  auto decoded = korvane::decode_image(*path);
  if (decoded.ok() && decoded->picture.byte_size() !=
                          korvane::picture_byte_size(decoded->picture.kind(), decoded->picture.width(),
                                                     decoded->picture.height())) {
    __builtin_trap();  // a picture whose buffer does not match its size
  }
  std::filesystem::remove(*path);
  return 0;
}
