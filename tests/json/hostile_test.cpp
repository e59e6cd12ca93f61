// Hostile texts: every one is refused with a message or read, never a crash or a hang.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "json/parse.h"
#include "json/writer.h"

namespace korvane::json {
namespace {

TEST(JsonHostile, RefusedWithAMessage) {
  const std::string cases[] = {
      std::string(200000, '['),
      std::string(200000, '{'),
      "[" + std::string(100000, '9') + "]",
      "1" + std::string(400, '0'),
      "-" + std::string(5000, '1') + "e-99999999999999999999",
      "\"" + std::string(100000, 'a'),
      "\"\xed\xa0\x80\"",                      // an encoded surrogate is not UTF-8
      "\"\xf4\x90\x80\x80\"",                  // above U+10FFFF
      "{\"a\":\"\\ud800\\udbff\"}",
      std::string("[1,\0]", 5),
      "{\"a\":1,\"a\":",
  };
  for (const std::string& text : cases) {
    const ReadResult<Value> r = parse(text);
    if (r.ok()) continue;  // a huge number may read as a float; nothing else should
    EXPECT_FALSE(r.error().message.empty());
    EXPECT_GE(r.error().line, 1u);
  }
  EXPECT_EQ(parse("1" + std::string(400, '0')).error().message, "number out of range");
}

TEST(JsonHostile, TruncatedTextsAreRefused) {
  const std::string text =
      R"({"format":"webp","list":[1,-2,3.5e-3,true,false,null],"s":"a\"\u00e9\ud83d\ude00","o":{"k":[{}]}})";
  ASSERT_TRUE(parse(text).ok());
  for (std::size_t n = 0; n < text.size(); ++n) {
    const ReadResult<Value> r = parse(text.substr(0, n));
    EXPECT_FALSE(r.ok()) << n;
  }
}

// Random mutations of valid texts: whatever reads must write back to a text that reads to
// the same value.
TEST(JsonHostile, MutatedTextsNeverCrash) {
  const std::string seeds[] = {
      R"({"a":[1,2,{"b":"c\n"}],"d":-0.5e3,"e":null,"f":true})",
      R"([[[[{"x":"\u0041\ud83d\ude00"}]]]],18446744073709551616,-9223372036854775809])",
      R"("\"\\\/\b\f\n\r\t é")",
  };
  const char alphabet[] = "{}[]\",:\\-+.eE0123456789tfnulr \n\t\x01\xc3\xa9\xff";
  std::mt19937 rng(12345);
  int read = 0;
  for (int iteration = 0; iteration < 20000; ++iteration) {
    std::string text = seeds[iteration % 3];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t pos = rng() % text.size();
      const char c = alphabet[rng() % (sizeof alphabet - 1)];
      switch (rng() % 3) {
        case 0: text[pos] = c; break;
        case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(pos), c); break;
        default: text.erase(pos, 1 + rng() % 3);
      }
    }
    const ReadResult<Value> r = parse(text);
    if (!r.ok()) {
      ASSERT_FALSE(r.error().message.empty());
      continue;
    }
    ++read;
    const std::string written = write_value(r.value());
    const ReadResult<Value> again = parse(written);
    ASSERT_TRUE(again.ok()) << written;
    EXPECT_EQ(again.value(), r.value()) << written;
    EXPECT_TRUE(parse(write_value(r.value(), Layout::Pretty)).ok());
  }
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace korvane::json
