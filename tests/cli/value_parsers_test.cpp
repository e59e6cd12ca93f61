/*
 * Covers how command-line values become box sizes, bounded integers and output formats. The two
 * number parsers return a value or a refusal text, and the tests compare that text word for word
 * because users see it. Badly formed input and well-formed input outside the range get different
 * refusals, so the tables place values on both sides of each border. Format names are matched
 * against a fixed set and give no text when refused.
 */
#include <gtest/gtest.h>

#include "cli/value_parsers.h"

namespace korvane::cli {
namespace {

constexpr const char* kNotASize = "'{}' is not a size; write it as WIDTHxHEIGHT, e.g. 1920x1080";
constexpr const char* kOutOfRange = "'{}': width and height must be between 1 and 65535";

// Puts the value into the pattern's first "{}". The pattern must contain one: otherwise find
// returns npos and replace throws out_of_range.
std::string refusal(const char* pattern, const std::string& value) {
  std::string text = pattern;
  text.replace(text.find("{}"), 2, value);
  return text;
}

TEST(BoxSize, AcceptsEverySeparatorAndSpacing) {
  // Blanks are allowed around the numbers, including a tab and the wide space U+3000, and each
  // side may carry one plus sign.
  for (const char* text : {"1920x1080", "1920X1080", "1920\u00d71080", "1920 x 1080", " 1920x1080 ", "+1920x+1080",
                           "1920\u3000x\t1080"}) {
    const auto parsed = parse_box_size(text);
    // ASSERT rather than EXPECT, because the next check dereferences the value and an empty
    // optional must not get that far.
    ASSERT_TRUE(parsed.value) << text << ": " << parsed.refusal;
    EXPECT_EQ(*parsed.value, (BoxSize{1920, 1080})) << text;
  }
  EXPECT_EQ(*parse_box_size("1x65535").value, (BoxSize{1, 65535}));
}

TEST(BoxSize, RefusesTextsThatAreNoSize) {
  // "0x10e2" splits at the x into "0" and "10e2", and the second part is not made of digits, so it
  // is no hexadecimal number either. 99999999999 does not fit in 32 bits and counts as "not a
  // size" instead of out of range.
  for (const char* text : {"1920", "1920x", "x1080", "19.5x10", "-5x10", "1920x1080x2", "99999999999x10", "", "x",
                           "++5x5", "5x+", "0x10e2", "1920\u00d7", "\u00d71080"}) {
    const auto parsed = parse_box_size(text);
    EXPECT_FALSE(parsed.value) << text;
    EXPECT_EQ(parsed.refusal, refusal(kNotASize, text));
  }
}

TEST(BoxSize, RefusesSidesOutsideTheRange) {
  // 4294967295 is the largest 32-bit unsigned number: it can still be read, so it gets the range
  // message.
  for (const char* text : {"800x0", "70000x10", "0x600", "65536x1", "4294967295x1"}) {
    const auto parsed = parse_box_size(text);
    EXPECT_FALSE(parsed.value) << text;
    EXPECT_EQ(parsed.refusal, refusal(kOutOfRange, text));
  }
}

TEST(BoundedInteger, ReadsDecimalIntegersByHand) {
  struct Case {
    const char* text;
    std::int64_t min, max;
    std::optional<std::int64_t> value;
    const char* refusal;
  };
  // Reading comes before the range check. 9223372036854775807 is the largest 64-bit signed value
  // and is refused by range, while one more is "too large" to read at all. Leading zeros stay
  // decimal, so "0100" is 100, and unlike box sizes a leading blank is refused.
  const Case cases[] = {
      {"80", 1, 100, 80, ""},
      {"+7", 1, 100, 7, ""},
      {"0100", 1, 100, 100, ""},
      {"101", 1, 100, std::nullopt, "101 is not in 1..=100"},
      {"0", 1, 100, std::nullopt, "0 is not in 1..=100"},
      {"-5", 1, 100, std::nullopt, "-5 is not in 1..=100"},
      {"0", 0, 65535, 0, ""},
      {"65536", 1, 65535, std::nullopt, "65536 is not in 1..=65535"},
      {"abc", 1, 100, std::nullopt, "invalid digit found in string"},
      {"1e3", 1, 100, std::nullopt, "invalid digit found in string"},
      {" 5", 1, 100, std::nullopt, "invalid digit found in string"},
      {"0x10", 1, 100, std::nullopt, "invalid digit found in string"},
      {"+", 1, 100, std::nullopt, "invalid digit found in string"},
      {"-", 1, 100, std::nullopt, "invalid digit found in string"},
      {"", 1, 100, std::nullopt, "cannot parse integer from empty string"},
      {"9223372036854775807", 1, 100, std::nullopt, "9223372036854775807 is not in 1..=100"},
      {"9223372036854775808", 1, 100, std::nullopt, "number too large to fit in target type"},
      {"-9223372036854775809", 1, 100, std::nullopt, "number too small to fit in target type"},
      {"99999999999999999999999", 1, 100, std::nullopt, "number too large to fit in target type"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_bounded_integer(c.text, c.min, c.max);
    EXPECT_EQ(parsed.value, c.value) << c.text;
    EXPECT_EQ(parsed.refusal, c.refusal) << c.text;
  }
}

TEST(FormatNames, MatchExactlyWithTheHiddenAlias) {
  EXPECT_EQ(output_format_from_value("avif"), OutputFormat::Avif);
  EXPECT_EQ(output_format_from_value("webp"), OutputFormat::Webp);
  EXPECT_EQ(output_format_from_value("png"), OutputFormat::Png);
  EXPECT_EQ(output_format_from_value("jpg"), OutputFormat::Jpg);
  EXPECT_EQ(output_format_from_value("jpeg"), OutputFormat::Jpg);
  // Case counts and nothing is trimmed, so "JPG" and "jpg " are both refused.
  for (const char* refused : {"JPG", "tif", "Png", "", "jpg "}) EXPECT_FALSE(output_format_from_value(refused));
  EXPECT_EQ(output_format_keyword_upper(OutputFormat::Webp), "WEBP");
}

}  // namespace
}  // namespace korvane::cli
