#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvane::text {

// The bytes in the standard Base64 alphabet (RFC 4648, section 4), padded with "=", without
// line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// "data:<mime>;base64,<the bytes in Base64>", built in one allocation.
std::string base64_data_url(std::string_view mime, std::span<const std::uint8_t> bytes);

}  // namespace korvane::text
