#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace korvane::test {

// Builds small TIFF-structured EXIF blocks in either byte order, and reads entries back.
class ExifBuilder {
 public:
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;  // inline value (SHORT in the first two bytes) or an offset
    const char* inline_text = nullptr;  // four inline bytes instead of `value`
  };

  explicit ExifBuilder(bool little_endian) : le_(little_endian) {
    bytes_ = le_ ? std::vector<std::uint8_t>{'I', 'I', 0x2A, 0} : std::vector<std::uint8_t>{'M', 'M', 0, 0x2A};
    put32_at(4, 8);
  }

  bool little_endian() const { return le_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

  // Appends an IFD and returns its offset; `next` is the next-IFD offset.
  std::uint32_t add_ifd(const std::vector<Entry>& entries, std::uint32_t next = 0) {
    align();
    const auto at = static_cast<std::uint32_t>(bytes_.size());
    put16(static_cast<std::uint16_t>(entries.size()));
    for (const Entry& e : entries) {
      put16(e.tag);
      put16(e.type);
      put32(e.count);
      if (e.inline_text) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(e.inline_text[i]));
      } else if (e.type == 3 && e.count == 1) {
        put16(static_cast<std::uint16_t>(e.value));
        put16(0);
      } else {
        put32(e.value);
      }
    }
    put32(next);
    return at;
  }

  // Appends raw data and returns its offset.
  std::uint32_t add_data(const std::vector<std::uint8_t>& data) {
    align();
    const auto at = static_cast<std::uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return at;
  }

  void set_first_ifd(std::uint32_t offset) { put32_at(4, offset); }
  // Points the next-IFD field of the IFD at `ifd` to `next`.
  void set_next(std::uint32_t ifd, std::uint32_t next) {
    put32_at(ifd + 2 + 12 * read16(bytes_, ifd), next);
  }
  // Rewrites the 4-byte value field of entry `index` of the IFD at `ifd`.
  void set_value(std::uint32_t ifd, std::uint32_t index, std::uint32_t value) {
    put32_at(ifd + 2 + 12 * index + 8, value);
  }

  std::uint16_t read16(const std::vector<std::uint8_t>& b, std::size_t pos) const {
    return le_ ? static_cast<std::uint16_t>(b[pos] | b[pos + 1] << 8) : static_cast<std::uint16_t>(b[pos] << 8 | b[pos + 1]);
  }
  std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t pos) const {
    return le_ ? (b[pos] | b[pos + 1] << 8 | b[pos + 2] << 16 | static_cast<std::uint32_t>(b[pos + 3]) << 24)
               : (static_cast<std::uint32_t>(b[pos]) << 24 | b[pos + 1] << 16 | b[pos + 2] << 8 | b[pos + 3]);
  }

  struct Found {
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;  // SHORT read from the first two bytes
    std::size_t value_field;
  };
  // The entry `tag` of the IFD at `ifd` in block `b` (same byte order).
  std::optional<Found> find(const std::vector<std::uint8_t>& b, std::uint32_t ifd, std::uint16_t tag) const {
    const std::uint16_t n = read16(b, ifd);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t e = ifd + 2 + 12 * i;
      if (read16(b, e) != tag) continue;
      const std::uint16_t type = read16(b, e + 2);
      const std::uint32_t value = type == 3 ? read16(b, e + 8) : read32(b, e + 8);
      return Found{type, read32(b, e + 4), value, e + 8};
    }
    return std::nullopt;
  }

 private:
  void align() {
    if (bytes_.size() % 2) bytes_.push_back(0);
  }
  void put16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(le_ ? v : v >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(le_ ? v >> 8 : v));
  }
  void put32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (le_ ? 8 * i : 24 - 8 * i)));
  }
  void put32_at(std::size_t pos, std::uint32_t v) {
    if (bytes_.size() < pos + 4) bytes_.resize(pos + 4);
    for (int i = 0; i < 4; ++i) bytes_[pos + i] = static_cast<std::uint8_t>(v >> (le_ ? 8 * i : 24 - 8 * i));
  }

  bool le_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace korvane::test
