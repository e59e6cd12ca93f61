#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/records/conversion_options.h"

namespace korvane::cli {

// A typed option value, or the reason it was refused (shown after the value and the option).
template <typename T>
struct ValueOrRefusal {
  std::optional<T> value;
  std::string refusal;  // set when value is empty
};

// A box of --fit, --exact and --cover: both sides between 1 and 65535.
struct BoxSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const BoxSize&) const = default;
};

// "1920x1080", "1920X1080", "1920×1080" and "1920 x 1080" all give (1920, 1080).
ValueOrRefusal<BoxSize> parse_box_size(std::string_view text);

// A decimal integer, optionally signed, checked against [min, max]. The refusal texts are
// the usual ones of integer options ("invalid digit found in string", "0 is not in 1..=100").
ValueOrRefusal<std::int64_t> parse_bounded_integer(std::string_view text, std::int64_t min, std::int64_t max);

// The name of a format on the command line and its hidden aliases.
struct FormatPossibleValue {
  std::string_view name;
  std::string_view alias;  // empty when there is none
};
FormatPossibleValue output_format_possible_value(OutputFormat format);

// The four formats in code order, the order of the help's list of accepted names.
inline constexpr OutputFormat kOutputFormatsInCodeOrder[] = {OutputFormat::Avif, OutputFormat::Webp,
                                                             OutputFormat::Png, OutputFormat::Jpg};

// Matches a value exactly (letter case included) against the names and aliases.
std::optional<OutputFormat> output_format_from_value(std::string_view text);

// "avif", "webp", "png", "jpg"; upper-cased where a message names the kind of data.
std::string_view output_format_keyword(OutputFormat format);
std::string output_format_keyword_upper(OutputFormat format);

}  // namespace korvane::cli
