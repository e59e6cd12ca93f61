/*
 * Checks the text the JSON writer produces, from single numbers and strings up to whole values in
 * both layouts. Floats go through format_f64, strings and integers through a Writer, and nested
 * values through write_value. Several results are parsed again, because what is written has to be
 * readable by the same library.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/number_format.h"
#include "json/parse.h"

namespace korvane::json {
namespace {

TEST(JsonWriter, FloatLayoutIsShortestRoundTrip) {
  struct Case {
    double value;
    std::string text;
  };
  // Values from 1e-5 up to but not including 1e16 are written out in full, others with an
  // exponent: 1e15 is spelled with its zeros, 1e16 is not. A whole number written in full keeps
  // ".0", without which it would read back as an integer kind. JSON has no infinity or NaN, so
  // these become null.
  const Case cases[] = {
      {50.0, "50.0"},
      {12.5, "12.5"},
      {-25.0, "-25.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e20, "1e20"},
      {1.5e-7, "1.5e-7"},
      {1e16, "1e16"},
      {1e15, "1000000000000000.0"},
      {9007199254740992.0, "9007199254740992.0"},
      {1.2345678901234568e17, "1.2345678901234568e17"},
      {0.001, "0.001"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {1.2e21, "1.2e21"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_f64(c.value), c.text) << c.text;
}

TEST(JsonWriter, FloatsReadBackExactly) {
  const double values[] = {0.1, 1.0 / 3, 2.5e-300, 6.02214076e23, 1e-7, 123456.789, 4.9e-324};
  for (const double v : values) {
    const ReadResult<Value> r = parse(format_f64(v));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().as_f64(), v);
  }
}

TEST(JsonWriter, StringEscapes) {
  struct Case {
    std::string in, out;
  };
  // Bytes that are not UTF-8 become the replacement character, one for the stray 0xff and one for
  // the cut-off pair 0xe2 0x82. The literals are split before b because a hex escape would take
  // that letter as another digit.
  const Case cases[] = {
      {"tab\t \"q\" \xc3\xa9", "\"tab\\t \\\"q\\\" \xc3\xa9\""},
      {"a\\b/c", "\"a\\\\b/c\""},
      {"\b\f\n\r", "\"\\b\\f\\n\\r\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xe2\x82", "\"\xEF\xBF\xBD\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
  };
  for (const Case& c : cases) {
    Writer w;
    w.string(c.in);
    EXPECT_EQ(w.text(), c.out);
    EXPECT_TRUE(parse(w.text()).ok()) << w.text();
  }
}

TEST(JsonWriter, CompactAndPrettyLayouts) {
  const Value v = parse(R"({"b":[1,2],"a":1,"c":{},"d":[],"e":{"x":null}})").value();
  EXPECT_EQ(write_value(v), R"({"a":1,"b":[1,2],"c":{},"d":[],"e":{"x":null}})");
  // Empty arrays and objects stay on one line even in the pretty layout. The keys come out sorted
  // in both layouts, although "b" was first in the text.
  EXPECT_EQ(write_value(v, Layout::Pretty),
            "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    2\n  ],\n  \"c\": {},\n  \"d\": [],\n  \"e\": {\n    \"x\": null\n  }\n}");
  EXPECT_EQ(write_value(Value(Array{})), "[]");
  EXPECT_EQ(write_value(Value(Array{Value(1), Value(Array{})}), Layout::Pretty), "[\n  1,\n  []\n]");
}

TEST(JsonWriter, IntegersArePlainDecimal) {
  Writer w;
  w.begin_array();
  w.u64(18446744073709551615ull);
  // The smallest value is built by a subtraction, since 9223372036854775808 without its sign does
  // not fit a signed 64-bit literal.
  w.i64(-9223372036854775807LL - 1);
  w.i64(0);
  w.end_array();
  EXPECT_EQ(w.text(), "[18446744073709551615,-9223372036854775808,0]");
}

}  // namespace
}  // namespace korvane::json
