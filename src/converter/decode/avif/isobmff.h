#pragma once

// A small, bounded reader of ISOBMFF boxes (the container of AVIF and HEIF files) and of
// the HEIF item boxes (`iinf`, `iloc`, `iref`, `ipma`). Everything works on views of bytes the caller holds;
// every read is checked against the end of its range, and malformed input gives an absent
// result, never an error text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/picture/picture.h"

namespace korvane {

using ByteSpan = std::span<const std::uint8_t>;

// The most bytes read for one untrusted container structure: a `meta` payload, one item, or
// one file-range read.
inline constexpr std::uint64_t kIsobmffReadLimit = 16777216;  // 16 MiB

// A four-character code as stored, compared byte for byte.
struct FourCC {
  std::array<std::uint8_t, 4> bytes{};

  constexpr FourCC() = default;
  // From a literal such as "meta".
  constexpr FourCC(const char (&text)[5])  // NOLINT: implicit so `type == "meta"` reads well
      : bytes{static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
              static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])} {}
  static FourCC at(const std::uint8_t* p) {
    FourCC f;
    f.bytes = {p[0], p[1], p[2], p[3]};
    return f;
  }
  constexpr bool operator==(const FourCC&) const = default;
  // The code as text, for messages and tests (bytes as they are).
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// A bounded big-endian reader over a byte range. Every read checks the remaining length and
// fails (returns false, leaving the position unchanged) instead of running past the end.
class ByteCursor {
 public:
  explicit ByteCursor(ByteSpan bytes) : bytes_(bytes) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  ByteSpan rest() const { return bytes_.subspan(pos_); }

  bool u8(std::uint8_t& out);
  bool u16(std::uint16_t& out);
  bool u24(std::uint32_t& out);
  bool u32(std::uint32_t& out);
  bool u64(std::uint64_t& out);
  // An unsigned big-endian field of `size` bytes (0 to 15; 0 reads nothing and gives 0;
  // of a field wider than 8 bytes the low 64 bits are kept).
  bool uint_n(unsigned size, std::uint64_t& out);
  bool fourcc(FourCC& out);
  bool skip(std::size_t count);
  bool take(std::size_t count, ByteSpan& out);

 private:
  ByteSpan bytes_;
  std::size_t pos_ = 0;
};

// Big-endian loads without bounds checks, for callers that have checked the length.
inline std::uint16_t load_be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t load_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline std::uint64_t load_be64(const std::uint8_t* p) {
  return (std::uint64_t{load_be32(p)} << 32) | load_be32(p + 4);
}

// One box of a byte range; a view, it owns nothing.
struct IsobmffBox {
  FourCC boxType;
  ByteSpan payload;           // the bytes after the header, up to the box's end
  std::size_t offset = 0;     // where the box starts within the range that was split
  std::size_t headerSize = 8; // 8, or 16 with a 64-bit size
  std::size_t size() const { return headerSize + payload.size(); }
};

// Walks the boxes of a range one at a time without copying. A box header of size 0 runs to
// the end of the range, size 1 is followed by a 64-bit size. The walk ends at the end of the
// range or at the first malformed header (a size smaller than its header, or a box running
// past the range); the boxes before it stay valid.
class IsobmffBoxWalker {
 public:
  explicit IsobmffBoxWalker(ByteSpan range) : range_(range) {}
  std::optional<IsobmffBox> next();

 private:
  ByteSpan range_;
  std::size_t pos_ = 0;
  bool done_ = false;
};

// Every box of a range, in order (see IsobmffBoxWalker for where the list ends).
std::vector<IsobmffBox> parse_isobmff_boxes(ByteSpan range);

// The first box of the given type in a range, or none.
std::optional<IsobmffBox> find_isobmff_box(ByteSpan range, FourCC type);

// The version and flags that start a full box's payload, and the bytes after them.
struct FullBoxHeader {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;  // 24 bits
  ByteSpan body;
};
std::optional<FullBoxHeader> read_full_box_header(ByteSpan payload);

// The primary item's ID from the `pitm` box among a `meta` box's children, or none.
std::optional<std::uint32_t> primary_item_id(ByteSpan meta_children);

// One `infe` entry of an `iinf` box.
struct IsobmffItemInfo {
  std::uint32_t itemId = 0;
  FourCC itemType;
  std::optional<std::string> contentType;  // `mime` items only, when it could be read
  std::uint32_t flags = 0;                 // the entry's 24-bit flags
};

// One extent of an item: absolute offset (base offset added) and length.
struct ItemExtent {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// One item of an `iloc` box.
struct IsobmffItemLocation {
  std::uint32_t itemId = 0;
  std::uint8_t constructionMethod = 0;  // 0 file offsets, 1 the `idat` box
  std::vector<ItemExtent> extents;
};

// The most extents one `iloc` box may describe in total. Fields of size 0 take no bytes, so
// without a cap a small box could describe billions of empty extents.
inline constexpr std::size_t kIlocExtentLimit = 1u << 20;

// The items of an `iinf` payload (version and flags first), or none when malformed.
std::optional<std::vector<IsobmffItemInfo>> parse_iinf_box(ByteSpan payload);

// The item locations of an `iloc` payload, or none when malformed (a field past the end, an
// offset sum that overflows, more than kIlocExtentLimit extents).
std::optional<std::vector<IsobmffItemLocation>> parse_iloc_box(ByteSpan payload);

// One association of an item with a property of `ipco`.
struct PropertyAssociation {
  std::uint32_t index = 0;  // 1-based position in `ipco`
  bool essential = false;
};

// One reference of an `iref` box (a box listing several targets gives one per target).
struct ItemReference {
  FourCC type;
  std::uint32_t fromId = 0;
  std::uint32_t toId = 0;
};

// One entry of an `ipma` box.
struct IpmaEntry {
  std::uint32_t itemId = 0;
  std::vector<PropertyAssociation> associations;
};

// The references of an `iref` payload (version and flags first), or none when malformed.
std::optional<std::vector<ItemReference>> parse_iref_box(ByteSpan payload);

// The entries of an `ipma` payload (version and flags first), or none when malformed.
std::optional<std::vector<IpmaEntry>> parse_ipma_box(ByteSpan payload);

// The entries of every `ipma` box of an `iprp` payload, in order; none when there is no
// `ipma` or one is malformed. An item may have its associations in one entry only: a repeat
// (within a box or across boxes) sets `repeated` and gives none.
std::optional<std::vector<IpmaEntry>> parse_all_ipma_boxes(ByteSpan iprp_payload, bool& repeated);

// The properties of `ipco` and their associations, by item.
struct ItemProperties {
  std::vector<IsobmffBox> properties;
  std::vector<IpmaEntry> associations;

  // The boxes associated with an item, in association order (indices out of range skipped).
  std::vector<IsobmffBox> of(std::uint32_t item_id) const;
};

// Reads `length` bytes at an absolute offset of the item's source, or gives nothing.
using ByteRangeReader = std::function<std::optional<ByteBlock>(std::uint64_t offset, std::uint64_t length)>;

// Reads item data out of bytes held in memory: a copy of `length` bytes at `offset`, or
// nothing when the range overflows or passes the end of the buffer. The buffer must outlive
// the reader.
ByteRangeReader buffer_range_reader(ByteSpan buffer);

// The bytes of one item (its extents joined, 1 byte to 16 MiB), or nothing.
std::optional<ByteBlock> read_item_data(const std::vector<IsobmffItemLocation>& locations,
                                        std::optional<ByteSpan> idat, const ByteRangeReader& reader,
                                        std::uint32_t item_id);

// The same with a caller-chosen ceiling on the joined length (for coded picture data, whose
// size the caller bounds by the file itself).
std::optional<ByteBlock> read_item_data_limited(const std::vector<IsobmffItemLocation>& locations,
                                                std::optional<ByteSpan> idat,
                                                const ByteRangeReader& reader, std::uint32_t item_id,
                                                std::uint64_t max_length);

}  // namespace korvane
