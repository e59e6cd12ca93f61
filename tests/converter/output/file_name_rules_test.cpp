/*
 * Pins down the text rules behind output names and folders: cleaning a file name, cutting text by
 * characters, filling in name patterns, finding a folder's path below a base and lower-casing text
 * for keys. The functions are called directly with literal values, so no file is touched.
 * Non-ASCII input is spelled as UTF-8 bytes, which keeps the expected bytes exact whatever the
 * source encoding.
 */
#include "converter/output/file_name_rules.h"

#include <gtest/gtest.h>

#include "converter/paths/key_text.h"

namespace korvane {
namespace {

TEST(SanitizeFileName, Table) {
  const std::string e_acute = "\xC3\xA9";
  std::string two_fifty;
  // Each é takes two bytes, so 250 of them cut to 200 shows that the limit counts characters: the
  // result is still 400 bytes long.
  for (int i = 0; i < 250; ++i) two_fifty += e_acute;
  std::string two_hundred;
  for (int i = 0; i < 200; ++i) two_hundred += e_acute;
  // The cut at 200 characters leaves 199 letters and a dot, and that dot must go too, so trailing
  // dots are removed after the cut.
  const std::string dots_at_cut = std::string(199, 'a') + "." + std::string(50, 'b');

  // Reserved device names are judged by the part before the first dot, without trailing spaces,
  // which is why "com1 .txt" gets a prefix and COM10 does not. Some literals are split because a
  // hex escape swallows any hex digits that follow it.
  const std::pair<std::string, std::string> cases[] = {
      {"photo", "photo"},
      {"a\"b*c/d:e<f>g?h\\i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"tab\there\nnew", "tab_here_new"},
      {"del\x7f" "c1\xC2\x85" "end", "del_c1_end"},
      {"  spaced name  ", "spaced name"},
      {"\xC2\xA0nbsp\xE2\x80\x83", "nbsp"},  // Unicode white space trimmed
      {"name. . ", "name"},
      {"...", ""},
      {"   ", ""},
      {"", ""},
      {"con", "_con"},
      {"con.final", "_con.final"},
      {"CON", "_CON"},
      {"Lpt9", "_Lpt9"},
      {"com1 .txt", "_com1 .txt"},
      {"COM10", "COM10"},
      {"LPT0", "LPT0"},
      {"console", "console"},
      {"nul.tar.gz", "_nul.tar.gz"},
      {two_fifty, two_hundred},
      {dots_at_cut, std::string(199, 'a')},
      {"\tx\t", "_x_"},  // controls become "_" before the trim
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(sanitize_file_name(input), expected) << input;
}

TEST(TakeChars, CountsScalarValues) {
  // Three characters here take 1 + 2 + 4 = 7 bytes; a cut by bytes could split the last one.
  EXPECT_EQ(take_chars("a\xC3\xA9\xF0\x9F\x98\x80z", 3), "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(take_chars("abc", 10), "abc");
  EXPECT_EQ(take_chars("abc", 0), "");
}

TEST(NamePattern, TokensAndBraces) {
  NameTokenValues v;
  v.name = "photo";
  v.width = 4000;
  v.height = 3000;
  v.format = "webp";
  v.quality = 85;
  v.date = "2026-12-17";
  v.index = 7;
  v.count = 12;
  // Only exact lower-case tokens are replaced. Unknown, unclosed or stray braces stay as typed,
  // and index 7 of 12 is padded to 07.
  const std::pair<const char*, const char*> cases[] = {
      {"{name}", "photo"},
      {"{index}-{name}", "07-photo"},
      {"{name}_{width}x{height}", "photo_4000x3000"},
      {"{format}-q{quality}-{date}", "webp-q85-2026-12-17"},
      {"{{name}", "{photo"},
      {"{unknown}{name", "{unknown}{name"},
      {"{NAME}", "{NAME}"},
      {"}{", "}{"},
      {"", ""},
  };
  for (const auto& [pattern, expected] : cases) EXPECT_EQ(expand_name_pattern(pattern, v), expected) << pattern;

  NameTokenValues tricky = v;
  tricky.name = "{date}";
  EXPECT_EQ(expand_name_pattern("{name}", tricky), "{date}");  // values are not scanned again

  EXPECT_TRUE(pattern_uses_dimensions("{name}_{height}"));
  EXPECT_FALSE(pattern_uses_dimensions("{name}_{Width}"));
}

TEST(NamePattern, IndexPadding) {
  const struct {
    std::uint64_t index, count;
    const char* expected;
  } cases[] = {{1, 5, "1"}, {7, 10, "07"}, {7, 100, "007"}, {12, 12, "12"}, {1, 9, "1"}, {1, 0, "1"}};
  // The width is the number of digits in the count, so 7 of 100 gives 007. A count of 0 still
  // prints the index.
  for (const auto& c : cases) EXPECT_EQ(index_token_text(c.index, c.count), c.expected);
}

TEST(RelativeFolder, ComponentsComparedWithoutCase) {
  struct Case {
    const char* folder;
    const char* base;
    std::optional<std::filesystem::path> expected;
  };
  // No value means the folder is not under the base, while an empty path means it is the base
  // itself. The remainder keeps the folder's own capitals, and any ".." refuses the match.
  const Case cases[] = {
      {"/in/a/B", "/in/A", std::filesystem::path("B")},
      {"/in/a/B/c", "/in/a/", std::filesystem::path("B/c")},
      {"/in/a", "/in/a", std::filesystem::path()},
      {"/in/./a//x", "/in/a", std::filesystem::path("x")},
      {"/in", "/in/a", std::nullopt},
      {"/other/x", "/in", std::nullopt},
      {"/in/a/../b", "/in", std::nullopt},
      {"in/a", "/in", std::nullopt},
      {"/\xC3\x89T\xC3\x89/Sub", "/\xC3\xA9t\xC3\xA9", std::filesystem::path("Sub")},
  };
  for (const auto& c : cases) EXPECT_EQ(relative_folder_under(c.folder, c.base), c.expected) << c.folder;

  // The root is a component of its own, so a relative path can never match an absolute base.
  EXPECT_EQ(plain_components("/a/./b/"), (std::vector<std::string>{"/", "a", "b"}));
  EXPECT_EQ(plain_components("a/b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(plain_components("/a/../b"), std::nullopt);
}

TEST(KeyText, FullLowerCasing) {
  EXPECT_EQ(lowercase_key_text("/Users/Me/IMG.JPG"), "/users/me/img.jpg");
  // Final sigma: a word-final capital sigma becomes the final form.
  EXPECT_EQ(lowercase_key_text("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");
  // İ lower-cases to i and a combining dot above.
  EXPECT_EQ(lowercase_key_text("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(lowercase_key_text("\xC3\x89t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(lowercase_key_text(""), "");
}

}  // namespace
}  // namespace korvane
