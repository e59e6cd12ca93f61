/*
 * Rebuilds a TIFF's EXIF data as a small standalone TIFF block, and tells whether such data and
 * IPTC-NAA data are present. Both entry points read the header, then the first directory at the
 * offset it gives. The rebuild follows the Exif and GPS pointers, passes each directory through
 * its tag filter, works out where each one will land and writes them in that order. Values are
 * copied as raw bytes, so the source's byte order has to run through the whole block.
 */
#include "converter/decode/tiff_metadata.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kGpsPointer = 0x8825;
constexpr std::uint16_t kIptcTag = 33723;

std::uint16_t get16(const std::uint8_t* p, bool le) {
  return le ? static_cast<std::uint16_t>(p[0] | (p[1] << 8)) : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t get32(const std::uint8_t* p, bool le) {
  return le ? (std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24))
            : ((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
}
void put16(ByteBlock& out, std::uint16_t v, bool le) {
  if (le) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  } else {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
}
void put32(ByteBlock& out, std::uint32_t v, bool le) {
  for (int i = 0; i < 4; ++i) {
    const int shift = le ? 8 * i : 8 * (3 - i);
    out.push_back(static_cast<std::uint8_t>(v >> shift));
  }
}
ByteBlock bytes32(std::uint32_t v, bool le) {
  ByteBlock out;
  put32(out, v, le);
  return out;
}

struct TiffHeader {
  bool little_endian = true;
  std::uint32_t first_ifd = 0;
};

// Reads from the current position without seeking, so it has to be the first read on a freshly
// opened file. The byte order found in the first two bytes already applies to the directory offset
// in the last four.
std::optional<TiffHeader> read_header(FileReader& r) {
  std::uint8_t h[8];
  if (!r.read_exact(h, 8).ok()) return std::nullopt;
  if (h[0] == 0x49 && h[1] == 0x49 && h[2] == 0x2A && h[3] == 0x00) return TiffHeader{true, get32(h + 4, true)};
  if (h[0] == 0x4D && h[1] == 0x4D && h[2] == 0x00 && h[3] == 0x2A) return TiffHeader{false, get32(h + 4, false)};
  return std::nullopt;
}

// The size a list of entries takes once written: directory plus out-of-line area.
std::uint64_t out_of_line_area(const std::vector<TiffEntry>& entries) {
  std::uint64_t area = 0;
  for (const auto& e : entries) {
    // Values of up to four bytes sit inside their entry. Longer ones are rounded up to an even
    // size, 5 to 6 while 8 stays 8, which has to match the padding in write_tiff_ifd or the
    // directory offsets computed from it would be wrong.
    if (e.value.size() > 4) area += (e.value.size() + 1) & ~std::uint64_t{1};
  }
  return area;
}

std::optional<std::uint32_t> pointer_value(const std::vector<TiffEntry>& entries, std::uint16_t tag, bool le) {
  for (const auto& e : entries) {
    if (e.tag == tag && e.value.size() == 4) return get32(e.value.data(), le);
  }
  return std::nullopt;
}

}  // namespace

std::uint32_t tiff_type_size(std::uint16_t t) {
  switch (t) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

bool keep_ifd0_tag(std::uint16_t tag) {
  switch (tag) {
    case 0x010E: case 0x010F: case 0x0110: case 0x011A: case 0x011B: case 0x0128: case 0x0131: case 0x0132:
    case 0x013B: case 0x013C: case 0x8298: case kExifPointer: case kGpsPointer:
      return true;
    default:
      return false;
  }
}

bool keep_exif_ifd_tag(std::uint16_t tag) { return tag != 0x927C && tag != 0xA005; }
bool keep_gps_tag(std::uint16_t) { return true; }

std::optional<std::vector<TiffEntry>> read_tiff_ifd(FileReader& r, bool le, std::uint64_t offset,
                                                    const std::function<bool(std::uint16_t)>& keep,
                                                    std::uint64_t* budget) {
  std::uint8_t count_bytes[2];
  if (!r.seek(offset) || !r.read_exact(count_bytes, 2).ok()) return std::nullopt;
  const std::uint32_t count = get16(count_bytes, le);
  if (count > kMaxTiffDirectoryEntries) return std::nullopt;
  // The whole directory is loaded before any value, because fetching values moves the file
  // position.
  std::vector<std::uint8_t> raw(std::size_t{count} * 12);
  if (!r.read_exact(raw.data(), raw.size()).ok()) return std::nullopt;
  std::vector<TiffEntry> kept;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = raw.data() + std::size_t{i} * 12;
    const std::uint16_t tag = get16(e, le);
    if (!keep(tag)) continue;
    const std::uint16_t type = get16(e + 2, le);
    const std::uint32_t n = get32(e + 4, le);
    // The product is taken in 64 bits, so a huge count cannot wrap round to a small size. An
    // unknown type gives 0 and the entry is skipped; three values of type 3 give 6 bytes and are
    // read from their offset.
    const std::uint64_t size = std::uint64_t{n} * tiff_type_size(type);
    if (size == 0 || size > kMaxTiffValueBytes) continue;
    if (budget != nullptr && size > *budget) continue;
    TiffEntry entry{tag, type, n, {}};
    if (size <= 4) {
      entry.value.assign(e + 8, e + 8 + size);
    } else {
      entry.value.resize(static_cast<std::size_t>(size));
      // A value that cannot be read costs only its own entry, and the budget is reduced after this
      // point, so dropped entries use none of it.
      if (!r.seek(get32(e + 8, le)) || !r.read_exact(entry.value.data(), entry.value.size()).ok()) continue;
    }
    if (budget != nullptr) *budget -= size;
    kept.push_back(std::move(entry));
  }
  return kept;
}

void write_tiff_ifd(ByteBlock& block, bool le, const std::vector<TiffEntry>& entries) {
  // Offsets count from the start of the block, so the header must already be in it. With 8 bytes
  // present and two entries, the values start at 8 + 2 + 24 + 4 = 38.
  const std::uint64_t values_start = block.size() + 2 + 12 * std::uint64_t{entries.size()} + 4;
  ByteBlock area;
  put16(block, static_cast<std::uint16_t>(entries.size()), le);
  for (const auto& e : entries) {
    put16(block, e.tag, le);
    put16(block, e.fieldType, le);
    put32(block, e.count, le);
    if (e.value.size() <= 4) {
      block.insert(block.end(), e.value.begin(), e.value.end());
      // Short values start at the first byte of the field in either byte order; the zeros keep the
      // entry at 12 bytes.
      block.insert(block.end(), 4 - e.value.size(), 0);
    } else {
      put32(block, static_cast<std::uint32_t>(values_start + area.size()), le);
      area.insert(area.end(), e.value.begin(), e.value.end());
      if (e.value.size() % 2 == 1) area.push_back(0);
    }
  }
  // A next-directory offset of zero ends the chain; the Exif and GPS directories are reached
  // through pointer entries instead.
  put32(block, 0, le);
  block.insert(block.end(), area.begin(), area.end());
}

std::optional<ByteBlock> read_tiff_exif(std::optional<FileReader> file) {
  if (!file) return std::nullopt;
  FileReader& r = *file;
  const auto header = read_header(r);
  if (!header) return std::nullopt;
  const bool le = header->little_endian;
  std::uint64_t budget = kMaxTiffExifValueTotal;
  auto ifd0 = read_tiff_ifd(r, le, header->first_ifd, keep_ifd0_tag, &budget);
  if (!ifd0) return std::nullopt;

  std::vector<TiffEntry> exif_ifd, gps_ifd;
  if (const auto at = pointer_value(*ifd0, kExifPointer, le)) {
    if (auto list = read_tiff_ifd(r, le, *at, keep_exif_ifd_tag, &budget)) exif_ifd = std::move(*list);
  }
  if (const auto at = pointer_value(*ifd0, kGpsPointer, le)) {
    if (auto list = read_tiff_ifd(r, le, *at, keep_gps_tag, &budget)) gps_ifd = std::move(*list);
  }
  // These offsets refer to the source file. New pointers are added below, only for directories
  // that kept at least one entry.
  std::erase_if(*ifd0, [](const TiffEntry& e) { return e.tag == kExifPointer || e.tag == kGpsPointer; });

  if (exif_ifd.empty() && gps_ifd.empty()) {
    // This is also true for an empty list, so a file with no kept tags gives no block either.
    const bool only_resolution = std::all_of(ifd0->begin(), ifd0->end(), [](const TiffEntry& e) {
      return e.tag == 0x011A || e.tag == 0x011B || e.tag == 0x0128;
    });
    if (only_resolution) return std::nullopt;
  }
  // The zero is a placeholder of the final length: the directory must have all its entries before
  // the offsets are computed, and filling in the real offset later changes no size.
  if (!exif_ifd.empty()) ifd0->push_back(TiffEntry{kExifPointer, 4, 1, bytes32(0, le)});
  if (!gps_ifd.empty()) ifd0->push_back(TiffEntry{kGpsPointer, 4, 1, bytes32(0, le)});
  auto by_tag = [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; };
  // TIFF wants entries in ascending tag order, and sorting also moves the appended pointers into
  // place.
  std::stable_sort(ifd0->begin(), ifd0->end(), by_tag);
  std::stable_sort(exif_ifd.begin(), exif_ifd.end(), by_tag);
  std::stable_sort(gps_ifd.begin(), gps_ifd.end(), by_tag);

  // For a first directory of 3 entries with one 8-byte value, the Exif directory lands at 8 + 2 +
  // 36 + 4 + 8 = 58. If that holds 2 entries with inline values, GPS follows at 58 + 2 + 24 + 4 =
  // 88. The write order below must stay the same as this layout.
  const std::uint64_t exif_at = 8 + 2 + 12 * std::uint64_t{ifd0->size()} + 4 + out_of_line_area(*ifd0);
  const std::uint64_t gps_at =
      exif_ifd.empty() ? exif_at : exif_at + 2 + 12 * std::uint64_t{exif_ifd.size()} + 4 + out_of_line_area(exif_ifd);
  for (auto& e : *ifd0) {
    if (e.tag == kExifPointer) e.value = bytes32(static_cast<std::uint32_t>(exif_at), le);
    if (e.tag == kGpsPointer) e.value = bytes32(static_cast<std::uint32_t>(gps_at), le);
  }

  ByteBlock block;
  if (le) {
    block = {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00};
  } else {
    block = {0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08};
  }
  write_tiff_ifd(block, le, *ifd0);
  if (!exif_ifd.empty()) write_tiff_ifd(block, le, exif_ifd);
  if (!gps_ifd.empty()) write_tiff_ifd(block, le, gps_ifd);
  return block;
}

// The pointer state stays Unreadable until the whole directory has been read, so a failure part
// way is never reported as Absent. The 16-bit entry count bounds the buffer at 65535 * 12 = 786420
// bytes.
TiffMetadataProbe probe_tiff_metadata_tags(std::optional<FileReader> file) {
  TiffMetadataProbe probe;
  if (!file) return probe;
  FileReader& r = *file;
  const auto header = read_header(r);
  if (!header) return probe;
  std::uint8_t count_bytes[2];
  if (!r.seek(header->first_ifd) || !r.read_exact(count_bytes, 2).ok()) return probe;
  const std::uint32_t count = get16(count_bytes, header->little_endian);
  std::vector<std::uint8_t> raw(std::size_t{count} * 12);
  if (!r.read_exact(raw.data(), raw.size()).ok()) return probe;
  probe.exifPointer = TiffExifPointer::Absent;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint16_t tag = get16(raw.data() + std::size_t{i} * 12, header->little_endian);
    if (tag == kIptcTag) probe.hasIptc = true;
    if (tag == kExifPointer || tag == kGpsPointer) probe.exifPointer = TiffExifPointer::Present;
  }
  return probe;
}

}  // namespace korvane
