/*
 * Validates icon edge lengths and packs finished PNG images into one ICO byte vector. The writer
 * checks all limits before it emits anything, so the narrowing writes of counts, lengths and
 * offsets lose nothing. It trusts the edge given with each entry and does not compare it with the
 * PNG's own dimensions.
 */
#include "converter/output/icon_file.h"

#include <algorithm>
#include <limits>

namespace korvane {
namespace {

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Writes the low 32 bits, lowest byte first, as the format requires; higher bits are dropped, so
// the value must be checked beforehand.
void put_u32(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

AppError icon_write_error(std::string cause) {
  return error_with_context(AppError::message(std::move(cause)), "Failed to write icon file");
}

}  // namespace

Result<std::vector<std::uint32_t>> normalize_icon_sizes(std::span<const std::uint32_t> sizes) {
  if (sizes.empty()) return error_from_format_args(std::string("Choose at least one icon size"));
  // Runs on the caller's order, before sorting, so the error names the first bad size as it was
  // given.
  for (const std::uint32_t size : sizes) {
    if (size < kMinIconSize || size > kMaxIconSize) {
      return error_from_format_args("Invalid icon size {}: sizes must be between {} and {} pixels", size,
                                    kMinIconSize, kMaxIconSize);
    }
  }
  std::vector<std::uint32_t> sorted(sizes.begin(), sizes.end());
  std::sort(sorted.begin(), sorted.end());
  // unique removes only neighbouring duplicates and so depends on the sort: 32, 16, 32 becomes 16,
  // 32. The limit below counts distinct sizes.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (sorted.size() > kMaxIconSizes) {
    return error_from_format_args("Too many icon sizes ({}); at most {}", sorted.size(), kMaxIconSizes);
  }
  return sorted;
}

Result<std::vector<std::uint8_t>> write_ico_container(std::span<const IconEntry> entries) {
  constexpr std::uint64_t kHeader = 6;
  constexpr std::uint64_t kRecord = 16;
  constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
  // The entry count is stored in 16 bits.
  if (entries.size() > 0xFFFF) return icon_write_error("too many entries for an icon file");
  std::uint64_t total = kHeader + kRecord * entries.size();
  for (const auto& entry : entries) {
    if (entry.size == 0 || entry.size > kMaxIconSize) return icon_write_error("icon entry size out of range");
    total += entry.png.size();
  }
  // Each length and offset is at most the total, so this single check covers all the 32-bit
  // fields.
  if (total > kMaxU32) return icon_write_error("icon data larger than 4 GiB");

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  put_u16(out, 0);  // reserved
  put_u16(out, 1);  // type: icon
  put_u16(out, static_cast<std::uint32_t>(entries.size()));
  // Picture data starts after the whole directory. Two entries of 100 and 50 bytes get offsets 6 +
  // 2 * 16 = 38 and 138, in a file of 188 bytes.
  std::uint64_t offset = kHeader + kRecord * entries.size();
  for (const auto& entry : entries) {
    // The field is one byte wide, which cannot hold 256.
    const auto edge = static_cast<std::uint8_t>(entry.size == 256 ? 0 : entry.size);
    out.push_back(edge);  // width
    out.push_back(edge);  // height
    out.push_back(0);     // palette colours
    out.push_back(0);     // reserved
    put_u16(out, 0);      // colour planes
    put_u16(out, 32);     // bits per pixel
    put_u32(out, entry.png.size());
    put_u32(out, offset);
    offset += entry.png.size();
  }
  // Must follow the order of the records, because the offsets were summed in that order.
  for (const auto& entry : entries) out.insert(out.end(), entry.png.begin(), entry.png.end());
  return out;
}

}  // namespace korvane
