// libFuzzer target for the facts path (`read_image_info`): the header readers of every format,
// and the decode they fall back on when a header does not tell enough.
#include <cstdint>
#include <filesystem>

#include "converter/info/image_info_cache.h"
#include "converter/info/read_image_info.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = korvane::fuzz::write_fuzz_input(data, size);
  if (!path) return 0;
  // Each input is read afresh, not answered from an earlier one of the same size and time.
  korvane::clear_image_info_entries(korvane::lock_image_info_cache().table());
  auto info = korvane::read_image_info(*path);
  if (info.ok() && (info->width == 0 || info->height == 0)) __builtin_trap();  // facts of no picture
  std::filesystem::remove(*path);
  return 0;
}
