/*
 * Makes an edited copy of an EXIF block: the TIFF header gives the byte order, and the first
 * directory is then walked along with those it points to. During that walk size, orientation and
 * colour tags are overwritten in place, and the byte ranges of directories and their values are
 * collected. If the first directory links to a next one, that one is treated as the thumbnail's:
 * it is walked too, unlinked, and its bytes are blanked or cut off. The order matters, because the
 * removal step compares thumbnail ranges with the ranges the first walk has already recorded.
 */
#include "converter/pixels/exif/rebuild_exif.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace korvane {

namespace {

// Limits on what a hostile block can make us walk.
constexpr std::uint32_t kMaxEntries = 2000;
// The first directory is depth 0, so walk() reads depths 0 to 4 and refuses 5.
constexpr int kMaxDepth = 5;
constexpr std::uint32_t kMaxSubIfds = 16;

enum : std::uint16_t {
  kTypeShort = 3,
  kTypeLong = 4,
  kTypeAscii = 2,
  kTypeIfd = 13,
};

enum : std::uint16_t {
  kTagInteropIndex = 0x0001,
  kTagImageWidth = 0x0100,
  kTagImageLength = 0x0101,
  kTagStripOffsets = 0x0111,
  kTagOrientation = 0x0112,
  kTagStripByteCounts = 0x0117,
  kTagSubIfds = 0x014A,
  kTagJpegOffset = 0x0201,
  kTagJpegLength = 0x0202,
  kTagExifIfd = 0x8769,
  kTagGpsIfd = 0x8825,
  kTagColorSpace = 0xA001,
  kTagPixelXDimension = 0xA002,
  kTagPixelYDimension = 0xA003,
  kTagInteropIfd = 0xA005,
};

// Bytes per value of each TIFF field type; 0 for types we do not know.
std::uint64_t type_size(std::uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

// Decides which tags walk() patches or follows, and which region list its ranges go to.
enum class IfdKind { Ifd0, Exif, Gps, Interop, Sub, Ifd1 };

// Half-open byte range counted from the TIFF header. It is 64 bits wide so that the sum of two
// 32-bit fields cannot wrap.
struct Region {
  std::uint64_t start;
  std::uint64_t end;
};

// The link to the following directory and the position where that link is stored, so that it can
// be zeroed later.
struct Walked {
  std::uint32_t next;
  std::size_t next_field;
};

class ExifPatcher {
 public:
  ExifPatcher(ByteBlock& block, bool little_endian, std::uint32_t width, std::uint32_t height, bool srgb)
      : b_(block), le_(little_endian), width_(width), height_(height), srgb_(srgb) {}

  std::optional<Walked> walk(std::uint32_t offset, IfdKind kind, int depth);
  void remove_thumbnail(const Walked& ifd0);

 private:
  // Compares by subtraction, since pos + n could overflow. The 16- and 32-bit accessors below
  // check nothing themselves, so a range must pass here before it is read or written.
  bool fits(std::uint64_t pos, std::uint64_t n) const { return pos <= b_.size() && n <= b_.size() - pos; }
  std::uint16_t u16(std::size_t pos) const {
    return le_ ? static_cast<std::uint16_t>(b_[pos] | b_[pos + 1] << 8)
               : static_cast<std::uint16_t>(b_[pos] << 8 | b_[pos + 1]);
  }
  std::uint32_t u32(std::size_t pos) const {
    const std::uint32_t a = b_[pos], c = b_[pos + 1], d = b_[pos + 2], e = b_[pos + 3];
    return le_ ? (a | c << 8 | d << 16 | e << 24) : (a << 24 | c << 16 | d << 8 | e);
  }
  void put16(std::size_t pos, std::uint16_t v) {
    b_[pos] = static_cast<std::uint8_t>(le_ ? v : v >> 8);
    b_[pos + 1] = static_cast<std::uint8_t>(le_ ? v >> 8 : v);
  }
  void put32(std::size_t pos, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b_[pos + i] = static_cast<std::uint8_t>(v >> (le_ ? 8 * i : 24 - 8 * i));
  }

  // The value of a count-1 SHORT, LONG or IFD entry.
  std::optional<std::uint32_t> single_value(std::size_t entry) const;
  // Writes a count-1 SHORT or LONG entry; a SHORT that cannot hold the value becomes a LONG.
  void write_single_value(std::size_t entry, std::uint32_t value);
  void add_region(IfdKind kind, std::uint64_t start, std::uint64_t end);
  void follow_sub_ifds(std::size_t entry, int depth);

  ByteBlock& b_;
  bool le_;
  std::uint32_t width_, height_;
  bool srgb_;
  // Offsets already tried. They stop directories that point at each other from recursing, and keep
  // one directory from being walked under two kinds.
  std::vector<std::uint32_t> visited_;
  std::vector<Region> in_use_;
  // Everything belonging to the thumbnail directory: its table, its outside values and the image
  // bytes. Used to decide where the block may be cut.
  std::vector<Region> thumbnail_;
  // Only the image bytes, which are the part that gets blanked even when the block is not cut.
  std::vector<Region> thumbnail_data_;
};

// A SHORT fills the first two bytes of the four-byte value field in either byte order, so it is
// read at entry + 8 and not as a 32-bit number.
std::optional<std::uint32_t> ExifPatcher::single_value(std::size_t entry) const {
  const std::uint16_t type = u16(entry + 2);
  if (u32(entry + 4) != 1) return std::nullopt;
  if (type == kTypeShort) return u16(entry + 8);
  if (type == kTypeLong || type == kTypeIfd) return u32(entry + 8);
  return std::nullopt;
}

void ExifPatcher::write_single_value(std::size_t entry, std::uint32_t value) {
  if (u32(entry + 4) != 1) return;
  const std::uint16_t type = u16(entry + 2);
  // A width of 70000 exceeds 65535, so the type is switched to LONG. The entry stays 12 bytes
  // because the value field already has room for four.
  if (type == kTypeShort && value > 0xFFFF) {
    put16(entry + 2, kTypeLong);
    put32(entry + 8, value);
  } else if (type == kTypeShort) {
    // Clears all four bytes first, so the two that a SHORT leaves unused end up zero.
    put32(entry + 8, 0);
    put16(entry + 8, static_cast<std::uint16_t>(value));
  } else if (type == kTypeLong) {
    put32(entry + 8, value);
  }
}

// A range running past the block is clipped to its end, and one that is then empty is dropped.
void ExifPatcher::add_region(IfdKind kind, std::uint64_t start, std::uint64_t end) {
  end = std::min<std::uint64_t>(end, b_.size());
  if (start >= end) return;
  (kind == IfdKind::Ifd1 ? thumbnail_ : in_use_).push_back({start, end});
}

void ExifPatcher::follow_sub_ifds(std::size_t entry, int depth) {
  const std::uint32_t count = u32(entry + 4);
  // With a count of 1 the value field holds the directory's offset itself; with more it holds the
  // position of an array of offsets.
  if (count == 1) {
    if (auto offset = single_value(entry)) walk(*offset, IfdKind::Sub, depth + 1);
    return;
  }
  // An array of 32-bit offsets somewhere else in the block.
  const std::uint16_t type = u16(entry + 2);
  if (count == 0 || (type != kTypeLong && type != kTypeIfd)) return;
  const std::uint32_t array = u32(entry + 8);
  for (std::uint32_t i = 0; i < std::min(count, kMaxSubIfds); ++i) {
    const std::uint64_t pos = std::uint64_t{array} + 4 * std::uint64_t{i};
    if (!fits(pos, 4)) continue;
    walk(u32(static_cast<std::size_t>(pos)), IfdKind::Sub, depth + 1);
  }
}

// Returns nothing when this directory cannot be read, but a failure in a directory below it is
// ignored and the loop goes on. Offsets under 8 would land inside the TIFF header.
std::optional<Walked> ExifPatcher::walk(std::uint32_t offset, IfdKind kind, int depth) {
  if (offset < 8 || depth >= kMaxDepth) return std::nullopt;
  if (std::find(visited_.begin(), visited_.end(), offset) != visited_.end()) return std::nullopt;
  visited_.push_back(offset);
  if (!fits(offset, 2)) return std::nullopt;
  const std::uint32_t count = u16(offset);
  if (count > kMaxEntries) return std::nullopt;
  // Two bytes of count, then 12 per entry: at offset 8 with 3 entries the table ends at 46, and
  // the link to the next directory takes bytes 46 to 49. Checking this once covers every entry
  // read in the loop.
  const std::uint64_t table_end = std::uint64_t{offset} + 2 + 12 * std::uint64_t{count};
  if (!fits(table_end, 4)) return std::nullopt;
  add_region(kind, offset, table_end + 4);

  std::optional<std::uint32_t> strip_offset, strip_length, jpeg_offset, jpeg_length;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = offset + 2 + 12 * static_cast<std::size_t>(i);
    const std::uint16_t tag = u16(entry);
    // Values of up to four bytes sit in the entry; larger ones are stored elsewhere, such as a
    // single 8-byte rational. An unknown type gives size 0, so no outside range is recorded for
    // it.
    const std::uint64_t size = type_size(u16(entry + 2)) * u32(entry + 4);
    if (size > 4) {
      const std::uint64_t value_at = u32(entry + 8);
      add_region(kind, value_at, value_at + size);
    }
    switch (kind) {
      case IfdKind::Ifd0:
        if (tag == kTagImageWidth) write_single_value(entry, width_);
        if (tag == kTagImageLength) write_single_value(entry, height_);
        if (tag == kTagOrientation) write_single_value(entry, 1);
        if (tag == kTagSubIfds) follow_sub_ifds(entry, depth);
        if (tag == kTagExifIfd) {
          if (auto at = single_value(entry)) walk(*at, IfdKind::Exif, depth + 1);
        }
        if (tag == kTagGpsIfd) {
          if (auto at = single_value(entry)) walk(*at, IfdKind::Gps, depth + 1);
        }
        break;
      case IfdKind::Exif:
        if (tag == kTagColorSpace && srgb_) write_single_value(entry, 1);
        if (tag == kTagPixelXDimension) write_single_value(entry, width_);
        if (tag == kTagPixelYDimension) write_single_value(entry, height_);
        if (tag == kTagInteropIfd) {
          if (auto at = single_value(entry)) walk(*at, IfdKind::Interop, depth + 1);
        }
        break;
      case IfdKind::Interop:
        // The Adobe RGB index becomes the sRGB one once the pixels are sRGB.
        if (srgb_ && tag == kTagInteropIndex && u16(entry + 2) == kTypeAscii && u32(entry + 4) == 4 &&
            std::memcmp(&b_[entry + 8], "R03", 3) == 0) {
          // Count 4 is three letters and the closing NUL, so the text lies inside the value field
          // and only the letters change.
          std::memcpy(&b_[entry + 8], "R98", 3);
        }
        break;
      case IfdKind::Ifd1:
        // Offsets and lengths are collected here and paired after the loop, so their order in the
        // table does not matter.
        if (tag == kTagStripOffsets) strip_offset = single_value(entry);
        if (tag == kTagStripByteCounts) strip_length = single_value(entry);
        if (tag == kTagJpegOffset) jpeg_offset = single_value(entry);
        if (tag == kTagJpegLength) jpeg_length = single_value(entry);
        break;
      case IfdKind::Gps:
      case IfdKind::Sub:
        break;
    }
  }
  if (kind == IfdKind::Ifd1) {
    for (const auto& [at, length] : {std::pair{strip_offset, strip_length}, std::pair{jpeg_offset, jpeg_length}}) {
      if (!at || !length || *at < 8 || *length < 1 || !fits(*at, *length)) continue;
      thumbnail_data_.push_back({*at, std::uint64_t{*at} + *length});
      thumbnail_.push_back({*at, std::uint64_t{*at} + *length});
    }
  }
  return Walked{u32(static_cast<std::size_t>(table_end)), static_cast<std::size_t>(table_end)};
}

// Works on the link saved by the first walk. Even if the second directory cannot be walked, the
// link is still zeroed, so readers no longer reach it.
void ExifPatcher::remove_thumbnail(const Walked& ifd0) {
  walk(ifd0.next, IfdKind::Ifd1, 1);
  put32(ifd0.next_field, 0);
  auto overlaps_in_use = [this](const Region& r) {
    return std::any_of(in_use_.begin(), in_use_.end(),
                       [&](const Region& u) { return r.start < u.end && u.start < r.end; });
  };
  // Image bytes that overlap a range recorded by the first walk are left alone, since blanking
  // them would damage a directory or value still in use.
  for (const Region& r : thumbnail_data_) {
    if (!overlaps_in_use(r)) std::fill(b_.begin() + r.start, b_.begin() + r.end, std::uint8_t{0});
  }
  if (thumbnail_.empty()) return;
  // Starts at 8 so that the cut can never reach the TIFF header.
  std::uint64_t in_use_end = 8;
  for (const Region& r : in_use_) in_use_end = std::max(in_use_end, r.end);
  std::sort(thumbnail_.begin(), thumbnail_.end(),
            [](const Region& a, const Region& c) { return a.start != c.start ? a.start < c.start : a.end < c.end; });
  const std::uint64_t first = thumbnail_.front().start;
  if (first < in_use_end) return;
  // Cut the tail only when it is thumbnail and little else.
  std::uint64_t stray = 0;
  // Sweeps the sorted ranges and counts bytes belonging to none. With ranges 1000-1200 and
  // 1210-5000 in a block of 5020 bytes, stray is 10 + 20 = 30, within the limit of 64, so the
  // block is cut to 1000 bytes.
  std::uint64_t covered = first;
  for (const Region& r : thumbnail_) {
    if (r.start >= covered) stray += r.start - covered;
    covered = std::max(covered, r.end);
  }
  if (b_.size() > covered) stray += b_.size() - covered;
  if (stray <= 64) b_.resize(first);
}

}  // namespace

std::optional<ByteBlock> rebuild_exif(std::span<const std::uint8_t> exif, std::uint32_t width,
                                      std::uint32_t height, bool converted_to_srgb) {
  static constexpr std::uint8_t kPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
  // Offsets in the block count from the TIFF header, so dropping the prefix makes them usable
  // directly as indexes.
  if (exif.size() >= 6 && std::equal(kPrefix, kPrefix + 6, exif.begin())) exif = exif.subspan(6);
  if (exif.size() < 4) return std::nullopt;
  const bool little = exif[0] == 'I' && exif[1] == 'I' && exif[2] == 0x2A && exif[3] == 0x00;
  const bool big = exif[0] == 'M' && exif[1] == 'M' && exif[2] == 0x00 && exif[3] == 0x2A;
  if (!little && !big) return std::nullopt;
  if (exif.size() < 8) return std::nullopt;

  ByteBlock block(exif.begin(), exif.end());
  // The patcher keeps a reference to this copy, so its edits and any cut show up in the block
  // returned below.
  ExifPatcher patcher(block, little, width, height, converted_to_srgb);
  // The top byte is cast before shifting because a byte promotes to signed int, where a shift by
  // 24 could reach the sign bit.
  const std::uint32_t first = little ? (block[4] | block[5] << 8 | block[6] << 16 | static_cast<std::uint32_t>(block[7]) << 24)
                                     : (static_cast<std::uint32_t>(block[4]) << 24 | block[5] << 16 | block[6] << 8 | block[7]);
  if (auto ifd0 = patcher.walk(first, IfdKind::Ifd0, 0); ifd0 && ifd0->next != 0) patcher.remove_thumbnail(*ifd0);
  return block;
}

std::optional<ByteBlock> rebuild_exif_for_picture(const std::optional<ByteBlock>& source_exif, bool strip_metadata,
                                                  std::uint32_t width, std::uint32_t height) {
  if (!source_exif || strip_metadata) return std::nullopt;
  return rebuild_exif(*source_exif, width, height, true);
}

}  // namespace korvane
