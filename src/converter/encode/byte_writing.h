/*
 * Appends integers, text and raw bytes to a growing buffer in a fixed byte order, and reads
 * integers back from raw pointers. The integer writers keep only the low bits that fit and the
 * readers check no length, so range and size checks belong to the caller.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace korvane::bytes {

using Buffer = std::vector<std::uint8_t>;

// 0x1234 goes out as 12 34.
inline void put_u16_be(Buffer& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

inline void put_u32_be(Buffer& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

inline void put_u24_le(Buffer& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
}

inline void put_u32_le(Buffer& out, std::uint32_t v) {
  put_u24_le(out, v);
  out.push_back(static_cast<std::uint8_t>(v >> 24));
}

// Adds neither a length nor a terminating zero.
inline void put_text(Buffer& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

inline void put_bytes(Buffer& out, std::span<const std::uint8_t> data) {
  out.insert(out.end(), data.begin(), data.end());
}

inline void put_zeros(Buffer& out, std::size_t count) { out.insert(out.end(), count, std::uint8_t{0}); }

inline std::uint32_t get_u32_le(const std::uint8_t* p) {
  // Each byte is widened before shifting, because a byte promoted to int could be shifted into the
  // sign bit by 24.
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

inline std::uint16_t get_u16_be(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

inline std::uint32_t get_u32_be(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

// Whether the four bytes at p spell `code`.
inline bool has_code(const std::uint8_t* p, std::string_view code) {
  // `code` must have at least four characters, as indexing a string_view is not checked.
  return p[0] == static_cast<std::uint8_t>(code[0]) && p[1] == static_cast<std::uint8_t>(code[1]) &&
         p[2] == static_cast<std::uint8_t>(code[2]) && p[3] == static_cast<std::uint8_t>(code[3]);
}

}  // namespace korvane::bytes
