#include "text/utf8.h"

#include <gtest/gtest.h>

namespace korvane::text {
namespace {

TEST(Utf8, LossyReplacesMaximalInvalidSequences) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"\xe2\x82" "A", "\xEF\xBF\xBD" "A"},           // broken 3-byte sequence: one replacement
      {"\xf0\x9f\x98", "\xEF\xBF\xBD"},                 // truncated 4-byte sequence at the end
      {"\xc0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},         // overlong: each byte on its own
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xf4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xc3\xa9", "\xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
  EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xff"));
}

}  // namespace
}  // namespace korvane::text
