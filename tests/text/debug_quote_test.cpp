/*
 * Checks the quoted debug form of strings by running each input through both ways of treating
 * invalid UTF-8. The two results differ just for the inputs that hold broken sequences.
 */
#include "text/debug_quote.h"

#include <gtest/gtest.h>

namespace korvane::text {
namespace {

struct QuoteCase {
  std::string_view in;
  std::string escaped;   // InvalidUtf8::Escaped
  std::string replaced;  // InvalidUtf8::Replaced
};

TEST(DebugQuote, EscapesWhatIsNotShownAsItself) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the leading NUL, at which a plain literal would end. Literals such as
  // "\xe2\x82" "A" are split because a hex escape swallows each hex digit after it, and \x82A
  // would not fit a char.
  const QuoteCase cases[] = {
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\0\t\r\n"sv, R"("\0\t\r\n")", R"("\0\t\r\n")"},
      {"\x01\x7f", R"("\u{1}\u{7f}")", R"("\u{1}\u{7f}")"},
      {"e\xcc\x81", R"("e\u{301}")", R"("e\u{301}")"},          // a combining mark stands apart
      {"a\xc2\xa0" "b", R"("a\u{a0}b")", R"("a\u{a0}b")"},      // no-break space
      {"\xc3\xa9 x", "\"\xc3\xa9 x\"", "\"\xc3\xa9 x\""},
      {"\xe2\x82" "A", R"("\xE2\x82A")", "\"\xEF\xBF\xBD" "A\""},  // one broken sequence
      {"\xff\xfe", R"("\xFF\xFE")", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(debug_quoted(c.in, InvalidUtf8::Escaped), c.escaped) << c.escaped;
    EXPECT_EQ(debug_quoted(c.in, InvalidUtf8::Replaced), c.replaced) << c.replaced;
  }
}

}  // namespace
}  // namespace korvane::text
