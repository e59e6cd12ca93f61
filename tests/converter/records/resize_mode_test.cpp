/*
 * Pins down the JSON form of ResizeMode, both as written and as read. Writing puts the type member
 * first. Reading is tried over two routes, straight from text and through a parsed json::Value,
 * and both must give the same result or the same wording of the error. The last test nests the
 * mode inside ConversionOptions, because the text route also adds a position and that position
 * depends on what surrounds the mode.
 */
#include "converter/records/resize_mode_json.h"

#include <gtest/gtest.h>

#include "converter/records/conversion_options_json.h"
#include "record_test_support.h"

namespace korvane::test {
namespace {

TEST(ResizeModeJson, WrittenWithTheTagFirst) {
  struct Case {
    ResizeMode mode;
    std::string text;
  };
  const Case cases[] = {
      {ResizeMode::none(), R"({"type":"none"})"},
      {ResizeMode::percentage(50), R"({"type":"percentage","value":50})"},
      {ResizeMode::exact(100, 50), R"({"type":"exact","width":100,"height":50})"},
      {ResizeMode::fit_within(1920, 1080), R"({"type":"fitWithin","maxWidth":1920,"maxHeight":1080})"},
      {ResizeMode::width(640), R"({"type":"width","width":640})"},
      {ResizeMode::height(480), R"({"type":"height","height":480})"},
      {ResizeMode::cover(1080, 1080), R"({"type":"cover","width":1080,"height":1080})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::to_text(c.mode), c.text);
    // Comparing both reads with the original mode makes each row a round trip, so a member name or
    // its order cannot change on the writing side alone.
    EXPECT_EQ(json::from_text<ResizeMode>(c.text).value(), c.mode) << c.text;
    EXPECT_EQ(json::from_value<ResizeMode>(json::parse(c.text).value()).value(), c.mode) << c.text;
  }
}

TEST(ResizeModeJson, ReadOnBothPaths) {
  struct Case {
    std::string text, out;
  };
  // Spellings are matched before duplicates are looked for: max_width counts as maxWidth, so
  // having both is a duplicate in either order. Members the variant has no use for are dropped, as
  // with width on none. In list form the tag comes first and lengths count only what follows it,
  // so ["exact",100] has length 1 and ["none",1] is one too long.
  const Case cases[] = {
      {R"({"type":"fitWithin","max_width":800,"max_height":600})", R"({"type":"fitWithin","maxWidth":800,"maxHeight":600})"},
      {R"({"type":"fitWithin","max_width":800,"maxWidth":900,"maxHeight":600})", "error: duplicate field `maxWidth`"},
      {R"({"type":"fitWithin","maxWidth":900,"max_width":800,"maxHeight":600})", "error: duplicate field `maxWidth`"},
      {R"({"type":"fitWithin","maxWidth":900})", "error: missing field `maxHeight`"},
      {R"({"type":"exact"})", "error: missing field `width`"},
      {R"({"width":10,"height":20})", "error: missing field `type`"},
      {"{}", "error: missing field `type`"},
      {"[]", "error: missing field `type`"},
      {R"({"type":"fit","width":1})",
       "error: unknown variant `fit`, expected one of `none`, `percentage`, `exact`, `fitWithin`, `width`, `height`, `cover`"},
      {R"({"type":"none","width":5})", R"({"type":"none"})"},
      {R"({"width":100,"height":50,"type":"cover"})", R"({"type":"cover","width":100,"height":50})"},
      {R"({"type":"percentage","value":0})", R"({"type":"percentage","value":0})"},
      {R"({"type":"percentage","value":-1})", "error: invalid value: integer `-1`, expected u32"},
      {R"({"type":"percentage","value":5000000000})", "error: invalid value: integer `5000000000`, expected u32"},
      {R"({"type":"percentage","value":50.5})", "error: invalid type: floating point `50.5`, expected u32"},
      {R"({"type":"percentage","value":null})", "error: invalid type: null, expected u32"},
      {R"({"type":"percentage","value":"5"})", "error: invalid type: string \"5\", expected u32"},
      {R"({"type":"width","width":4294967295,"zzz":[{}]})", R"({"type":"width","width":4294967295})"},
      {R"({"type":5})", "error: invalid type: integer `5`, expected variant identifier"},
      {R"(["exact",100,50])", R"({"type":"exact","width":100,"height":50})"},
      {R"(["exact",100])", "error: invalid length 1, expected struct variant ResizeMode::Exact with 2 elements"},
      {R"(["percentage"])", "error: invalid length 0, expected struct variant ResizeMode::Percentage with 1 element"},
      {R"(["width",1,2])", "error: invalid length 2, expected 1 element in sequence"},
      {R"(["cover",1,2,3])", "error: invalid length 3, expected 2 elements in sequence"},
      {R"(["none",1])", "error: invalid length 1, expected 0 elements in sequence"},
      {R"(["none"])", R"({"type":"none"})"},
      {R"("none")", "error: invalid type: string \"none\", expected internally tagged enum ResizeMode"},
      {"null", "error: invalid type: null, expected internally tagged enum ResizeMode"},
  };
  for (const Case& c : cases) {
    const std::string value = via_value<ResizeMode>(c.text);
    EXPECT_EQ(value, c.out) << c.text;
    // The text path gives the same message with a position.
    const std::string text = via_text<ResizeMode>(c.text);
    // Cutting the text result to the length of c.out removes the position suffix. A result shorter
    // than c.out still fails the comparison.
    EXPECT_EQ(text.substr(0, c.out.size()), c.out) << c.text;
  }
}

TEST(ResizeModeJson, TextPathPlacesMemberErrorsWhereTheOptionsStop) {
  struct Case {
    std::string text, out;
  };
  // Columns count from 1. In the first row {"resize": fills columns 1 to 10 and the inner object
  // 11 to 43, so the missing maxHeight is reported at 44, one past the object. Trouble with the
  // tag is reported earlier: the unknown fit at 23, its closing quote, and a missing type at 21,
  // the inner closing brace.
  const Case cases[] = {
      {R"({"resize":{"type":"fitWithin","maxWidth":5}})", "error: missing field `maxHeight` at line 1 column 44"},
      {R"({"resize":{"type":"fitWithin","maxWidth":5} , "quality":1})",
       "error: missing field `maxHeight` at line 1 column 44"},
      {R"({"resize":{"type":"exact","width":1.5,"height":2}})",
       "error: invalid type: floating point `1.5`, expected u32 at line 1 column 50"},
      {R"({"resize":{"type":"fit"}})",
       "error: unknown variant `fit`, expected one of `none`, `percentage`, `exact`, `fitWithin`, `width`, `height`, `cover` at line 1 column 23"},
      {R"({"resize":"none"})",
       "error: invalid type: string \"none\", expected internally tagged enum ResizeMode at line 1 column 16"},
      {R"({"resize":{"type":"none","type":"none"}})", "error: duplicate field `type` at line 1 column 31"},
      {R"({"resize":{"width":1}})", "error: missing field `type` at line 1 column 21"},
      // Members held back for the variant are parsed in full (a skipped key is not).
      {R"({"resize":{"type":"none","x":[1,]}})", "error: trailing comma at line 1 column 33"},
      {R"({"zz":[1,],"resize":{"type":"none"}})", "error: expected value at line 1 column 10"},
  };
  // Only the text route is checked here, since messages from the value route carry no position.
  for (const Case& c : cases) EXPECT_EQ(via_text<ConversionOptions>(c.text), c.out) << c.text;
}

}  // namespace
}  // namespace korvane::test
