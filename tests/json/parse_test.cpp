/*
 * Feeds literal texts to the JSON reader and compares either the full error sentence or the value
 * that comes out. Refusals pass through parse_error, which flattens a result into one string, so
 * the message, line and column are checked together. Accepted texts are inspected through the
 * typed accessors of the value, or compared with another parsed value. The last test also drives
 * the writer, because it moves the special characters through a string in both directions.
 */
#include "json/parse.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace korvane::json {
namespace {

// A text that parses gives "(parsed)", which equals no expected message, so a wrongly accepted
// case fails the comparison instead of asking a good result for its error.
std::string parse_error(std::string_view text) {
  const ReadResult<Value> r = parse(text);
  return r.ok() ? std::string("(parsed)") : r.error().text();
}

TEST(JsonParse, SyntaxErrorsWithTheirPositions) {
  struct Case {
    std::string text, message;
  };
  // Lines count from 1, and the column is the number of bytes taken on the current line, so an end
  // of text right after a newline is column 0. For an unexpected character the column is its own
  // position: in [1,] the bracket is byte 4. Bytes that are not UTF-8 are reported at the closing
  // quote, hence column 3 for a quote, 0xff and a quote. For 1e99999999999 column 12 is the tenth
  // digit of the exponent, not the end of the text.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.a", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ea", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"1e99999999999", "number out of range at line 1 column 12"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xc3\"", "invalid unicode code point at line 1 column 3"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      {"{\n  \"a\": [1,\n  2,,]\n}", "expected value at line 3 column 5"},
      {"[1\n", "EOF while parsing a list at line 2 column 0"},
      {"[1\r\n", "EOF while parsing a list at line 2 column 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

// The limit counts open arrays and objects together with the outermost one, and the error points
// at the bracket that would open level 128.
TEST(JsonParse, NestingLimitIs127Levels) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(ok).ok());
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 128");
  // The text is never closed, so the limit has to be noticed on the way down, before the end of
  // the text could be. Each level takes 5 bytes, so 127 accepted levels fill 635 columns and the
  // refused brace stands at 636.
  const std::string objects = [] {
    std::string s;
    for (int i = 0; i < 128; ++i) s += "{\"a\":";
    return s;
  }();
  EXPECT_EQ(parse_error(objects), "recursion limit exceeded at line 1 column " + std::to_string(127 * 5 + 1));
  // A very deep text is refused without exhausting the stack.
  EXPECT_EQ(parse_error(std::string(1000000, '[')), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonParse, NumberKinds) {
  struct Case {
    std::string text;
    Value::Kind kind;
  };
  // The spelling decides the kind, not the numeric value. Digits alone give U64, a minus sign
  // gives I64, and an integer outside its range falls back to F64. A fraction or an exponent gives
  // F64 even for whole numbers such as 80.0. -0 is F64 too, because an integer cannot hold the
  // sign of zero.
  const Case cases[] = {
      {"0", Value::Kind::U64},
      {"18446744073709551615", Value::Kind::U64},
      {"18446744073709551616", Value::Kind::F64},
      {"-1", Value::Kind::I64},
      {"-9223372036854775808", Value::Kind::I64},
      {"-9223372036854775809", Value::Kind::F64},
      {"-0", Value::Kind::F64},
      {"80.0", Value::Kind::F64},
      {"8e1", Value::Kind::F64},
      {"1E2", Value::Kind::F64},
  };
  for (const Case& c : cases) {
    const ReadResult<Value> r = parse(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r.value().kind(), c.kind) << c.text;
  }
  EXPECT_EQ(parse("18446744073709551615").value().as_u64(), 18446744073709551615ull);
  EXPECT_EQ(parse("-9223372036854775808").value().as_i64(), INT64_MIN);
  EXPECT_EQ(parse("18446744073709551616").value().as_f64(), 18446744073709551616.0);
  // -0.0 compares equal to 0.0, so only signbit can show that the sign was kept.
  EXPECT_TRUE(std::signbit(parse("-0").value().as_f64()));
  // A number too small for a double reads as zero, with its sign, while one too large is refused.
  EXPECT_EQ(parse("1e-400").value().as_f64(), 0.0);
  EXPECT_TRUE(std::signbit(parse("-1e-400").value().as_f64()));
  EXPECT_EQ(parse("4.9e-324").value().as_f64(), 4.9e-324);
  // With a zero mantissa the result is zero whatever the exponent, so the exponent that is out of
  // range after a 1 is accepted here.
  EXPECT_EQ(parse("0e99999999999").value().as_f64(), 0.0);
  EXPECT_EQ(parse("0.1").value().as_f64(), 0.1);
  EXPECT_EQ(parse("123456789012345678901234567890").value().as_f64(), 1.2345678901234568e29);
}

TEST(JsonParse, ObjectsAreSortedByBytesAndKeepTheLastDuplicate) {
  const ReadResult<Value> r = parse(R"({"b":1,"a":2,"B":3,"\u00e9":4,"a":5})");
  ASSERT_TRUE(r.ok());
  const Object& o = r.value().as_object();
  std::string keys;
  for (const auto& [k, v] : o) keys += k + ",";
  // The order is by the bytes of the UTF-8 key: B is 0x42, a is 0x61, b is 0x62 and the accented
  // letter starts with 0xc3. Five members were read, but the second "a" replaces the first, which
  // leaves four.
  EXPECT_EQ(keys, "B,a,b,\xc3\xa9,");
  EXPECT_EQ(*o.find("a"), Value(5));
  EXPECT_EQ(o.size(), 4u);
}

TEST(JsonParse, StringsAndEscapes) {
  const ReadResult<Value> r = parse(R"(["\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00", "é"])");
  ASSERT_TRUE(r.ok());
  const Array& a = r.value().as_array();
  EXPECT_EQ(a[0].as_string(), "\"\\/\b\f\n\r\t");
  // The two halves of the surrogate pair join into one code point, 0x10000 + (0x3d << 10) + 0x200
  // = 0x1f600, which takes four bytes in UTF-8. Writing each half by itself would give six bytes
  // that are not valid UTF-8.
  EXPECT_EQ(a[1].as_string(), "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(a[2].as_string(), "\xc3\xa9");
}

TEST(JsonValue, EqualityKeepsNumberKindsApart) {
  // Equality compares the kind as well: 80 is U64 and 80.0 is F64. 80.0 and 8e1 are the same
  // double, so they are equal.
  EXPECT_NE(parse("80").value(), parse("80.0").value());
  EXPECT_EQ(parse("80.0").value(), parse("8e1").value());
  EXPECT_EQ(parse(R"({"a":[1,{"b":null}],"c":true})").value(), parse(R"({"c":true,"a":[1,{"b":null}]})").value());
  EXPECT_NE(parse(R"({"a":1})").value(), parse(R"({"a":1,"b":1})").value());
  EXPECT_EQ(Value(std::int64_t{5}), parse("5").value());  // non-negative integers are unsigned
  EXPECT_EQ(Value(-5), parse("-5").value());
}

}  // namespace
}  // namespace korvane::json

namespace korvane::json {
namespace {

// The reader and writer scan eight bytes at a time: stops at every offset within a word.
TEST(JsonParse, StopCharactersAtEveryOffset) {
  // Lengths 0 to 19 put the stop character at each offset of two whole words and into a third,
  // which covers both the word loop and the bytes left over at the end.
  for (std::size_t k = 0; k < 20; ++k) {
    const std::string pad(k, 'a');
    EXPECT_EQ(parse("\"" + pad + "\\n" + pad + "\"").value().as_string(), pad + "\n" + pad) << k;
    EXPECT_EQ(parse("\"" + pad + "\xc3\xa9" + pad + "\"").value().as_string(), pad + "\xc3\xa9" + pad) << k;
    const ReadResult<Value> control = parse("\"" + pad + "\x1f" + pad + "\"");
    ASSERT_FALSE(control.ok());
    // The opening quote is column 1 and the padding fills the next k, so the control byte is at k
    // + 2.
    EXPECT_EQ(control.error().column, k + 2) << k;
    const ReadResult<Value> broken = parse("\"" + pad + "\xff" + pad + "\"");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().message, "invalid unicode code point");
    EXPECT_EQ(parse(std::string(k, ' ') + "[" + std::string(k, ' ') + "1" + std::string(k, ' ') + "]" + std::string(k, ' '))
                  .value(),
              parse("[1]").value());
    Writer w;
    // Only the quote and the 0x01 need an escape. 0x7f and the two-byte letter must pass through
    // unchanged although they stand next to bytes that stop the scan.
    w.string(pad + "\"" + pad + "\x7f\xc3\xa9\x01");
    EXPECT_EQ(w.text(), "\"" + pad + "\\\"" + pad + "\x7f\xc3\xa9\\u0001\"") << k;
  }
}

}  // namespace
}  // namespace korvane::json
