/*
 * Fixes the JSON form of the settings record: its default text, key order, pretty layout, round
 * trip and error texts. Input is read along two paths, straight from text and through a parsed
 * json::Value, and the same cases are put to both because they differ on purpose. Errors from the
 * text path carry a line and column; those from the value path do not. Repeated keys and overlong
 * arrays also give different outcomes.
 */
#include "storage/records/app_settings_json.h"

#include <gtest/gtest.h>

#include "record_test_support.h"

namespace korvane::test {
namespace {

// The comparison is by exact text, so a changed default, a renamed key or a new field order fails
// here. The nested defaultOptions object has to match the defaults of ConversionOptions too.
constexpr const char* kDefaultSettings =
    R"({"defaultOutputDir":null,"defaultOptions":{"format":"avif","quality":80,"speed":4,"lossless":false,"chromaSubsampling":"Yuv420","stripMetadata":false,"colorProfile":"keep","bitDepth":"auto","preserveFileDate":false,"resize":{"type":"none"},"resizeAlgorithm":"lanczos","lockAspectRatio":true,"preventUpscale":true},"customPresets":[],"customMacros":[],"theme":"system","rememberWindowPosition":true,"windowPosition":null,"windowSize":null,"showNotifications":true,"playSoundOnComplete":false,"openFolderAfterConversion":false,"checkForUpdates":true,"recentDirectories":[],"runInBackground":false,"launchAtLogin":false})";

TEST(AppSettingsJson, DefaultRecordAndItsCompactText) {
  EXPECT_EQ(json::to_text(AppSettings{}), kDefaultSettings);
  // An object may leave out any key, and the missing fields take their defaults. Unknown keys are
  // skipped together with whatever is nested in their values.
  EXPECT_EQ(via_text<AppSettings>("{}"), kDefaultSettings);
  EXPECT_EQ(via_value<AppSettings>("{}"), kDefaultSettings);
  EXPECT_EQ(via_value<AppSettings>(R"({"unknownKey":[1,{"a":2}]})"), kDefaultSettings);
}

TEST(AppSettingsJson, PrettyForm) {
  // Pretty form indents by two spaces per level, keeps empty arrays on one line as [] and ends
  // without a newline.
  const std::string pretty = json::to_text(AppSettings{}, json::Layout::Pretty);
  EXPECT_EQ(pretty,
            "{\n"
            "  \"defaultOutputDir\": null,\n"
            "  \"defaultOptions\": {\n"
            "    \"format\": \"avif\",\n"
            "    \"quality\": 80,\n"
            "    \"speed\": 4,\n"
            "    \"lossless\": false,\n"
            "    \"chromaSubsampling\": \"Yuv420\",\n"
            "    \"stripMetadata\": false,\n"
            "    \"colorProfile\": \"keep\",\n"
            "    \"bitDepth\": \"auto\",\n"
            "    \"preserveFileDate\": false,\n"
            "    \"resize\": {\n"
            "      \"type\": \"none\"\n"
            "    },\n"
            "    \"resizeAlgorithm\": \"lanczos\",\n"
            "    \"lockAspectRatio\": true,\n"
            "    \"preventUpscale\": true\n"
            "  },\n"
            "  \"customPresets\": [],\n"
            "  \"customMacros\": [],\n"
            "  \"theme\": \"system\",\n"
            "  \"rememberWindowPosition\": true,\n"
            "  \"windowPosition\": null,\n"
            "  \"windowSize\": null,\n"
            "  \"showNotifications\": true,\n"
            "  \"playSoundOnComplete\": false,\n"
            "  \"openFolderAfterConversion\": false,\n"
            "  \"checkForUpdates\": true,\n"
            "  \"recentDirectories\": [],\n"
            "  \"runInBackground\": false,\n"
            "  \"launchAtLogin\": false\n"
            "}");
}

TEST(AppSettingsJson, FullRecordRoundTrips) {
  // The values set below differ from the defaults, so a key lost in writing or reading would not
  // be hidden by its default coming back.
  AppSettings s;
  s.defaultOutputDir = "/home/u/Out";
  s.defaultOptions.quality = 60;
  s.defaultOptions.resize = ResizeMode::percentage(50);
  s.customPresets.push_back({"P", "d", ConversionOptions{}, false});
  Macro m;
  m.name = "M";
  s.customMacros.push_back(m);
  s.theme = Theme::Dark;
  s.windowPosition = WindowPosition{-1200, 40};
  s.windowSize = WindowSize{1280, 800};
  s.recentDirectories = {"/a", "/b"};
  s.launchAtLogin = true;
  const std::string pretty = json::to_text(s, json::Layout::Pretty);
  // A position is written as an array of two numbers, not as an object with x and y, and pretty
  // form puts each number on its own line. The negative coordinate shows that the field is signed.
  EXPECT_NE(pretty.find("  \"windowPosition\": [\n    -1200,\n    40\n  ],\n"), std::string::npos) << pretty;
  // Covers pretty text on the text path; the next check sends compact text through the value path.
  EXPECT_EQ(json::from_text<AppSettings>(pretty).value(), s);
  EXPECT_EQ(json::from_value<AppSettings>(json::parse(json::to_text(s)).value()).value(), s);
}

TEST(AppSettingsJson, StrictReaders) {
  struct Case {
    std::string text, value_out, text_out;
  };
  // In array form, the length in the error is the zero-based index of the first missing element
  // that has no default: 0, 6 and 7, which are defaultOutputDir, windowPosition and windowSize. So
  // [null] fails with 6, seven elements fail with 7 and eight are enough. A repeated theme is
  // refused on the text path, but parsing to a value has already merged it. maxWidth and max_width
  // are different keys for the same field, so both survive parsing and both paths refuse them.
  const Case cases[] = {
      {R"({"windowPosition":[-1200,40]})", "ok", "ok"},
      {R"({"windowPosition":null})", "ok", "ok"},
      {R"({"windowSize":[-1,600]})", "error: invalid value: integer `-1`, expected u32",
       "error: invalid value: integer `-1`, expected u32 at line 1 column 17"},
      {R"({"windowPosition":[10,20,30]})", "error: invalid length 3, expected fewer elements in array",
       "error: trailing characters at line 1 column 26"},
      {R"({"windowPosition":[10]})", "error: invalid length 1, expected a tuple of size 2",
       "error: invalid length 1, expected a tuple of size 2 at line 1 column 22"},
      {R"({"windowPosition":[2147483648,0]})", "error: invalid value: integer `2147483648`, expected i32",
       "error: invalid value: integer `2147483648`, expected i32 at line 1 column 29"},
      {R"({"windowPosition":{"x":1,"y":2}})", "error: invalid type: map, expected a tuple of size 2",
       "error: invalid type: map, expected a tuple of size 2 at line 1 column 18"},
      {R"({"theme":"Dark"})", "error: unknown variant `Dark`, expected one of `system`, `light`, `dark`",
       "error: unknown variant `Dark`, expected one of `system`, `light`, `dark` at line 1 column 15"},
      {R"({"theme":"dark","theme":"light"})", "ok", "error: duplicate field `theme` at line 1 column 23"},
      {R"({"recentDirectories":["/a",5]})", "error: invalid type: integer `5`, expected a string",
       "error: invalid type: integer `5`, expected a string at line 1 column 28"},
      {R"({"defaultOptions":{"resize":{"type":"fitWithin","maxWidth":1,"max_width":2,"maxHeight":3}}})",
       "error: duplicate field `maxWidth`", "error: duplicate field `maxWidth` at line 1 column 90"},
      {"[]", "error: invalid length 0, expected struct AppSettings with 15 elements",
       "error: invalid length 0, expected struct AppSettings with 15 elements at line 1 column 2"},
      {"[null]", "error: invalid length 6, expected struct AppSettings with 15 elements",
       "error: invalid length 6, expected struct AppSettings with 15 elements at line 1 column 6"},
      {R"([null,{},[],[],"dark",true,null])", "error: invalid length 7, expected struct AppSettings with 15 elements",
       "error: invalid length 7, expected struct AppSettings with 15 elements at line 1 column 32"},
      {R"([null,{},[],[],"dark",true,null,null])", "ok", "ok"},
      {"5", "error: invalid type: integer `5`, expected struct AppSettings",
       "error: invalid type: integer `5`, expected struct AppSettings at line 1 column 1"},
  };
  for (const Case& c : cases) {
    std::string v = via_value<AppSettings>(c.text);
    std::string t = via_text<AppSettings>(c.text);
    // Only the outcome is compared for accepted input, so its full text is reduced to "ok". rfind
    // with position 0 tests for a prefix without searching the rest of the string.
    if (v.rfind("error", 0) != 0) v = "ok";
    if (t.rfind("error", 0) != 0) t = "ok";
    EXPECT_EQ(v, c.value_out) << c.text;
    EXPECT_EQ(t, c.text_out) << c.text;
  }
  // The table shows only that this input is accepted; here the two numbers are checked for value
  // and order.
  EXPECT_EQ(json::from_text<AppSettings>(R"({"windowPosition":[-1200,40]})")->windowPosition, (WindowPosition{-1200, 40}));
}

}  // namespace
}  // namespace korvane::test
