/*
 * Encodes bytes as Base64 by growing the output string to its exact final length and writing
 * through a raw pointer. Both public functions share that appender: one starts from an empty
 * string, the other from a data URL prefix.
 */
#include "text/base64.h"

namespace korvane::text {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Rounds up to whole groups of three: 0 bytes give 0 characters, 1 to 3 give 4, and 4 give 8.
std::size_t encoded_length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::size_t start = out.size();
  out.resize(start + encoded_length(bytes.size()));
  // Taken after the resize, which may move the buffer.
  char* dst = out.data() + start;
  const std::uint8_t* src = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 3; left -= 3, src += 3, dst += 4) {
    // Bytes 4D 61 6E form 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
    const std::uint32_t group = (std::uint32_t{src[0]} << 16) | (std::uint32_t{src[1]} << 8) | src[2];
    dst[0] = kAlphabet[group >> 18];
    dst[1] = kAlphabet[(group >> 12) & 0x3F];
    dst[2] = kAlphabet[(group >> 6) & 0x3F];
    dst[3] = kAlphabet[group & 0x3F];
  }
  if (left == 0) return;
  // Missing low bits count as zero: 4D alone gives "TQ==", 4D 61 gives "TWE=". src[1] is read only
  // when it exists.
  const std::uint32_t group = (std::uint32_t{src[0]} << 16) | (left == 2 ? std::uint32_t{src[1]} << 8 : 0u);
  dst[0] = kAlphabet[group >> 18];
  dst[1] = kAlphabet[(group >> 12) & 0x3F];
  dst[2] = left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
  dst[3] = '=';
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

std::string base64_data_url(std::string_view mime, std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view kScheme = "data:";
  static constexpr std::string_view kMarker = ";base64,";
  std::string out;
  out.reserve(kScheme.size() + mime.size() + kMarker.size() + encoded_length(bytes.size()));
  out.append(kScheme).append(mime).append(kMarker);
  append_base64(out, bytes);
  return out;
}

}  // namespace korvane::text
