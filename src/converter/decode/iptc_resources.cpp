/*
 * Walks a run of image-resource blocks and copies out the ones that hold IPTC data. Blocks with
 * other ids are stepped over, and no match gives nullopt.
 */
#include "converter/decode/iptc_resources.h"

#include <cstring>

namespace korvane {

std::optional<ByteBlock> extract_iptc_resources(const std::optional<ByteBlock>& block) {
  if (!block || block->size() < 12) return std::nullopt;
  const ByteBlock& b = *block;
  const std::size_t n = b.size();
  ByteBlock out;
  std::size_t a = 0;
  while (n - a >= 12) {
    if (std::memcmp(b.data() + a, "8BIM", 4) != 0) break;
    const unsigned id = (unsigned{b[a + 4]} << 8) | b[a + 5];
    // The length byte and the name are padded together to an even size: length 0 takes 2 bytes, 3
    // takes 4, and 4 takes 6.
    const std::size_t name_size = (std::size_t{b[a + 6]} + 2) & ~std::size_t{1};
    const std::size_t size_at = a + 6 + name_size;
    if (size_at + 4 > n) return std::nullopt;  // the size field itself is cut off
    const std::uint64_t size = (std::uint64_t{b[size_at]} << 24) | (std::uint64_t{b[size_at + 1]} << 16) |
                               (std::uint64_t{b[size_at + 2]} << 8) | b[size_at + 3];
    const std::uint64_t data_start = size_at + 4;
    const std::uint64_t data_end = data_start + size;
    // Data that runs past the end stops the walk but keeps the blocks already copied.
    if (data_end > n) break;
    if (id == 0x0404 && size != 0) {
      out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(a), b.begin() + static_cast<std::ptrdiff_t>(data_end));
      if (size % 2 == 1) out.push_back(0);
    }
    std::uint64_t next = data_end + (size % 2);
    // The last block may lack its padding byte; without this clamp, n - a would wrap around.
    if (next > n) next = n;
    a = static_cast<std::size_t>(next);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace korvane
