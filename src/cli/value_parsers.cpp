/*
 * Converts option values typed on the command line into checked values: box sizes, bounded
 * integers and output formats. The number parsers return either a value or a refusal text, and do
 * not throw on bad input. The format functions all draw on output_format_possible_value, so its
 * table is the single place where a format's names are set.
 */
#include "cli/value_parsers.h"

#include <fmt/format.h>

#include "text/unicode.h"

namespace korvane::cli {
namespace {

constexpr std::uint32_t kBoxSideMax = 65535;

// Decimal digits with at most one leading "+", fitting in 32 bits.
std::optional<std::uint32_t> parse_box_side(std::string_view part) {
  // Trimming each side by itself is what allows spaces around the separator, as in "1920 x 1080".
  part = text::trim_white_space(part);
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit accumulator stays far from its own limit however
    // long the input is.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Where the first separator "x", "X" or "×" starts, and its length in bytes.
std::optional<std::pair<std::size_t, std::size_t>> find_box_separator(std::string_view text) {
  static constexpr std::string_view kTimes = "\xC3\x97";  // U+00D7
  // The first separator wins. "10x20x30" splits into "10" and "20x30", and the second part is then
  // refused as a number.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 'x' || text[i] == 'X') return std::pair{i, std::size_t{1}};
    if (text.substr(i, kTimes.size()) == kTimes) return std::pair{i, kTimes.size()};
  }
  return std::nullopt;
}

}  // namespace

ValueOrRefusal<BoxSize> parse_box_size(std::string_view text) {
  const auto not_a_size = [&] {
    return ValueOrRefusal<BoxSize>{
        std::nullopt, fmt::format("'{}' is not a size; write it as WIDTHxHEIGHT, e.g. 1920x1080", text)};
  };
  const auto separator = find_box_separator(text);
  if (!separator) return not_a_size();
  const auto width = parse_box_side(text.substr(0, separator->first));
  const auto height = parse_box_side(text.substr(separator->first + separator->second));
  if (!width || !height) return not_a_size();
  // Numbers such as 0 or 70000 get this range message, while 5000000000 no longer fits in 32 bits
  // and was already refused above as not a size.
  if (*width < 1 || *width > kBoxSideMax || *height < 1 || *height > kBoxSideMax) {
    return {std::nullopt, fmt::format("'{}': width and height must be between 1 and 65535", text)};
  }
  return {BoxSize{*width, *height}, {}};
}

ValueOrRefusal<std::int64_t> parse_bounded_integer(std::string_view text, std::int64_t min, std::int64_t max) {
  if (text.empty()) return {std::nullopt, "cannot parse integer from empty string"};
  bool negative = false;
  std::string_view digits = text;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // A sign alone, "+" or "-", has no digits and is refused here.
  if (digits.empty()) return {std::nullopt, "invalid digit found in string"};
  // Accumulate towards the sign so the most negative value fits too.
  std::int64_t value = 0;
  bool overflow = false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return {std::nullopt, "invalid digit found in string"};
    // Scanning goes on after an overflow, so a later non-digit is still reported as an invalid
    // digit and not as a number that is too large.
    if (overflow) continue;
    const int digit = c - '0';
    if (!negative) {
      // Tests before multiplying, as signed overflow is undefined. With 922337203685477580 so far,
      // a next digit 7 gives exactly INT64_MAX and passes, while 8 lowers the limit to
      // 922337203685477579 and is refused.
      if (value > (INT64_MAX - digit) / 10) overflow = true;
      else value = value * 10 + digit;
    } else {
      // The mirror test for negative numbers: after -922337203685477580 a digit 8 gives exactly
      // INT64_MIN and passes, while 9 is refused.
      if (value < (INT64_MIN + digit) / 10) overflow = true;
      else value = value * 10 - digit;
    }
  }
  if (overflow) {
    return {std::nullopt, negative ? "number too small to fit in target type" : "number too large to fit in target type"};
  }
  // Both bounds are inclusive. The message shows the parsed number and not the typed text, so "+0"
  // appears as 0.
  if (value < min || value > max) return {std::nullopt, fmt::format("{} is not in {}..={}", value, min, max)};
  return {value, {}};
}

FormatPossibleValue output_format_possible_value(OutputFormat format) {
  switch (format) {
    case OutputFormat::Avif: return {"avif", {}};
    case OutputFormat::Webp: return {"webp", {}};
    case OutputFormat::Png: return {"png", {}};
    case OutputFormat::Jpg: return {"jpg", "jpeg"};
  }
  return {"avif", {}};
}

std::optional<OutputFormat> output_format_from_value(std::string_view text) {
  for (const OutputFormat format : kOutputFormatsInCodeOrder) {
    const FormatPossibleValue names = output_format_possible_value(format);
    // Without the test for an empty alias, an empty text would match the first format that has
    // none.
    if (text == names.name || (!names.alias.empty() && text == names.alias)) return format;
  }
  return std::nullopt;
}

std::string_view output_format_keyword(OutputFormat format) { return output_format_possible_value(format).name; }

std::string output_format_keyword_upper(OutputFormat format) {
  std::string upper(output_format_keyword(format));
  for (char& c : upper) {
    // Changes ASCII letters only, independent of the locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace korvane::cli
