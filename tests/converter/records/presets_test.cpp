/*
 * Checks the JSON forms of macros and conversion presets: what may be left out, which defaults
 * fill the gaps, and which error each bad input gives. Most cases go through via_value or
 * via_text, which read a text and write the record back, so one string comparison covers both
 * reading and writing. The two routes are compared because their messages differ: text errors
 * carry a position, and surplus array elements are reported in different words.
 */
#include "storage/records/presets_json.h"

#include <gtest/gtest.h>

#include <vector>

#include "record_test_support.h"

namespace korvane::test {
namespace {

// An empty options object is written back as this full text. The keys are in record order here,
// not sorted as in the ledger fingerprint.
constexpr const char* kDefaultOptions =
    R"({"format":"avif","quality":80,"speed":4,"lossless":false,"chromaSubsampling":"Yuv420","stripMetadata":false,"colorProfile":"keep","bitDepth":"auto","preserveFileDate":false,"resize":{"type":"none"},"resizeAlgorithm":"lanczos","lockAspectRatio":true,"preventUpscale":true})";

TEST(MacroJson, ObjectFormDefaultsAndRoundTrip) {
  const std::string written = std::string(R"({"name":"Web","description":"d","options":)") + kDefaultOptions +
                              R"(,"outputDir":null,"filenameSuffix":"","isBuiltin":false})";
  EXPECT_EQ(via_value<Macro>(R"({"name":"Web","description":"d","options":{}})"), written);
  EXPECT_EQ(via_text<Macro>(R"({"name":"Web","description":"d","options":{}})"), written);
  Macro m;
  m.name = "Thumbs \"small\"";
  m.description = "";
  m.options.format = OutputFormat::Png;
  m.outputDir = "/out";
  m.filenameSuffix = "_t";
  m.isBuiltin = true;
  // Reading back what was written must give an equal record, in the compact and the indented
  // layout. The quotes in the name make the round trip depend on escaping as well.
  EXPECT_EQ(json::from_text<Macro>(json::to_text(m)).value(), m);
  EXPECT_EQ(json::from_text<Macro>(json::to_text(m, json::Layout::Pretty)).value(), m);
  m.outputDir.reset();
  // With outputDir cleared, the value route must bring back an absent path and not an empty one.
  EXPECT_EQ(json::from_value<Macro>(json::to_value(m)).value(), m);
}

TEST(MacroJson, ArrayForm) {
  struct Case {
    std::string text, out;
  };
  // In an array the elements are matched by position. The fourth, outputDir, has to be there even
  // if it is null, while the last two may be left off and take their defaults. The object form is
  // more lenient, since outputDir can be missing there.
  const Case cases[] = {
      {R"(["a","b",{}])", "error: invalid length 3, expected struct Macro with 6 elements"},
      {R"(["a","b",{},null])", std::string(R"({"name":"a","description":"b","options":)") + kDefaultOptions +
                                   R"(,"outputDir":null,"filenameSuffix":"","isBuiltin":false})"},
      {R"(["a","b",{},"/o","_s",true])", std::string(R"({"name":"a","description":"b","options":)") + kDefaultOptions +
                                             R"(,"outputDir":"/o","filenameSuffix":"_s","isBuiltin":true})"},
      {R"(["a","b",{},null,"",false,1])", "error: invalid length 7, expected fewer elements in array"},
  };
  for (const Case& c : cases) EXPECT_EQ(via_value<Macro>(c.text), c.out) << c.text;
  EXPECT_EQ(via_text<Macro>(R"(["a","b",{}])"),
            "error: invalid length 3, expected struct Macro with 6 elements at line 1 column 12");
  // The text reader stops after the sixth element and meets the 1 at column 27 where it expects
  // the closing bracket, so it speaks of trailing characters instead of a length.
  EXPECT_EQ(via_text<Macro>(R"(["a","b",{},null,"",false,1])"), "error: trailing characters at line 1 column 27");
}

TEST(ConversionPresetJson, Refusals) {
  struct Case {
    std::string text, out;
  };
  // When name and description are both missing, name is the one reported. The array form is
  // accepted with three elements, although the message for two speaks of 4, because isBuiltin has
  // a default.
  const Case cases[] = {
      {R"({"name":"p","options":{}})", "error: missing field `description`"},
      {R"({"options":{}})", "error: missing field `name`"},
      {R"({"name":"p","description":null,"options":{}})", "error: invalid type: null, expected a string"},
      {R"({"name":"p","description":"","options":{"format":"gif"}})",
       "error: unknown variant `gif`, expected one of `avif`, `webp`, `png`, `jpg`"},
      {R"(["p","d"])", "error: invalid length 2, expected struct ConversionPreset with 4 elements"},
      {R"(["p","d",{}])", std::string(R"({"name":"p","description":"d","options":)") + kDefaultOptions +
                              R"(,"isBuiltin":false})"},
      {"\"p\"", "error: invalid type: string \"p\", expected struct ConversionPreset"},
  };
  for (const Case& c : cases) EXPECT_EQ(via_value<ConversionPreset>(c.text), c.out) << c.text;
}

TEST(ConversionPresetJson, StrictListRefusesOnBadElement) {
  // The first and third elements are valid, but the second has no name and the whole list is
  // refused. Its closing brace is column 75: one bracket, 42 characters for the first element, a
  // comma, and 31 for the second.
  const std::string list = R"([{"name":"a","description":"","options":{}},{"description":"","options":{}},{"name":"c","description":"","options":{}}])";
  EXPECT_EQ(via_value<std::vector<ConversionPreset>>(list), "error: missing field `name`");
  EXPECT_EQ(via_text<std::vector<ConversionPreset>>(list), "error: missing field `name` at line 1 column 75");
  EXPECT_EQ(via_value<std::vector<ConversionPreset>>("{}"), "error: invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace korvane::test
