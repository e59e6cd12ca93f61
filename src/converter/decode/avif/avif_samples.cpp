/*
 * ORs all samples together to see which low bits are unused, then fills those bits.
 */
#include "converter/decode/avif/avif_samples.h"

namespace korvane {

std::optional<std::uint8_t> widen_avif_samples(std::span<std::uint16_t> samples) {
  std::uint16_t all = 0;
  for (const std::uint16_t v : samples) all |= v;
  unsigned shift = 0;
  std::uint8_t depth = 0;
  if ((all & 0x3F) == 0) {
    shift = 10;
    depth = 10;
  } else if ((all & 0x0F) == 0) {
    shift = 12;
    depth = 12;
  } else {
    return std::nullopt;
  }
  // For 10 bits, 0xFFC0 | 0x003F gives 0xFFFF, so white stays full scale.
  for (std::uint16_t& v : samples) v = static_cast<std::uint16_t>(v | (v >> shift));
  return depth;
}

}  // namespace korvane
