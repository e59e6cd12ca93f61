#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A few compact JSON writing helpers for the progress payload.
namespace korvane::runner_json {

// A JSON string with the escapes of the records' JSON forms; other text is copied unchanged.
void write_string(std::string& out, std::string_view text);
void write_u64(std::string& out, std::uint64_t value);
// The shortest text that reads back to the same double, laid out with ".0" for whole numbers
// below 1e16 and an exponent for very large or very small magnitudes; null when not finite.
void write_double(std::string& out, double value);

}  // namespace korvane::runner_json
