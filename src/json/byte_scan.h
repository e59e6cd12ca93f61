#pragma once

// Word-at-a-time tests on 8 bytes of text, for the reader's and writer's hot loops.

#include <cstdint>
#include <cstring>

namespace korvane::json::scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

inline std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Non-zero when some byte of w is zero (exact as a yes/no test).
inline std::uint64_t has_zero(std::uint64_t w) { return (w - kOnes) & ~w & kHighs; }
inline std::uint64_t has_byte(std::uint64_t w, unsigned char b) { return has_zero(w ^ (kOnes * b)); }
// Non-zero when some byte of w is below n (n at most 128).
inline std::uint64_t has_less(std::uint64_t w, unsigned char n) { return (w - kOnes * n) & ~w & kHighs; }

// Whether the 8 bytes hold a quote, a backslash or a control character.
inline bool has_string_stop(std::uint64_t w) { return (has_byte(w, '"') | has_byte(w, '\\') | has_less(w, 0x20)) != 0; }
inline bool has_non_ascii(std::uint64_t w) { return (w & kHighs) != 0; }

}  // namespace korvane::json::scan
