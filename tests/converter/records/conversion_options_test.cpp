/*
 * Fixes the JSON form of the conversion options: default text, layout, round trip, defaults for
 * missing keys and the exact error texts. The input goes through the text reader and through a
 * parsed json::Value, with a separate table of messages for each. The text reader works in input
 * order, stops at the first problem and adds its position. The value reader sees an object whose
 * repeated keys are already merged, and reports no position.
 */
#include "converter/records/conversion_options_json.h"

#include <gtest/gtest.h>

#include "json/read.h"
#include "record_test_support.h"

namespace korvane::test {
namespace {

// Thirteen members in the order in which they are written. The array form follows the same order,
// so moving a field changes the meaning of array input as well as this text.
constexpr const char* kDefaultOptions =
    R"({"format":"avif","quality":80,"speed":4,"lossless":false,"chromaSubsampling":"Yuv420","stripMetadata":false,"colorProfile":"keep","bitDepth":"auto","preserveFileDate":false,"resize":{"type":"none"},"resizeAlgorithm":"lanczos","lockAspectRatio":true,"preventUpscale":true})";

TEST(ConversionOptionsJson, DefaultValueAndItsCompactText) {
  EXPECT_EQ(json::to_text(ConversionOptions{}), kDefaultOptions);
  // An empty array is accepted because a default exists for each of the thirteen elements. Keys
  // are matched exactly: resize_algorithm and Format count as unknown and are skipped, so neither
  // the "nearest" nor the nested object has an effect.
  for (const char* text : {"{}", "[]", " { } ", "{\"resize_algorithm\":\"nearest\",\"Format\":{\"a\":[1,2]}}"}) {
    EXPECT_EQ(via_text<ConversionOptions>(text), kDefaultOptions) << text;
    EXPECT_EQ(via_value<ConversionOptions>(text), kDefaultOptions) << text;
  }
}

TEST(ConversionOptionsJson, PrettyLayout) {
  EXPECT_EQ(json::to_text(ConversionOptions{}, json::Layout::Pretty),
            "{\n"
            "  \"format\": \"avif\",\n"
            "  \"quality\": 80,\n"
            "  \"speed\": 4,\n"
            "  \"lossless\": false,\n"
            "  \"chromaSubsampling\": \"Yuv420\",\n"
            "  \"stripMetadata\": false,\n"
            "  \"colorProfile\": \"keep\",\n"
            "  \"bitDepth\": \"auto\",\n"
            "  \"preserveFileDate\": false,\n"
            "  \"resize\": {\n"
            "    \"type\": \"none\"\n"
            "  },\n"
            "  \"resizeAlgorithm\": \"lanczos\",\n"
            "  \"lockAspectRatio\": true,\n"
            "  \"preventUpscale\": true\n"
            "}");
}

TEST(ConversionOptionsJson, OptionsFieldInsideAnotherObject) {
  // The options are written as a member of an object that the caller has opened and must close.
  // The indentation has to continue from that outer level, which is why the members start with
  // four spaces here and with two in the layout above.
  json::Writer w(json::Layout::Pretty);
  w.begin_object();
  write_options_field_pretty(w, "defaultOptions", ConversionOptions{});
  w.end_object();
  const std::string head = "{\n  \"defaultOptions\": {\n    \"format\": \"avif\",\n    \"quality\": 80,";
  const std::string tail = ",\n    \"preventUpscale\": true\n  }\n}";
  // Only the two ends are compared: the head shows the key and the first members, the tail the
  // last member and both closing braces.
  EXPECT_EQ(w.text().substr(0, head.size()), head);
  EXPECT_EQ(w.text().substr(w.text().size() - tail.size()), tail);
}

TEST(ConversionOptionsJson, EveryValueReadsAndWritesBack) {
  // All thirteen values differ from their defaults, so a member that was ignored on reading would
  // come back changed. 255 is the largest quality that fits the u8 field, and 0 is accepted as a
  // speed.
  const std::string text =
      R"({"format":"jpg","quality":255,"speed":0,"lossless":true,"chromaSubsampling":"Yuv444","stripMetadata":true,"colorProfile":"srgb","bitDepth":"ten","preserveFileDate":true,"resize":{"type":"fitWithin","maxWidth":1920,"maxHeight":1080},"resizeAlgorithm":"bicubic","lockAspectRatio":false,"preventUpscale":false})";
  // The input is already compact and in writing order, so the output must equal it character for
  // character.
  EXPECT_EQ(via_text<ConversionOptions>(text), text);
  EXPECT_EQ(via_value<ConversionOptions>(text), text);
  // The text comparison could pass if reader and writer shared the same mistake; checking some
  // fields against the enums rules that out for them.
  const ConversionOptions o = json::from_text<ConversionOptions>(text).value();
  EXPECT_EQ(o.format, OutputFormat::Jpg);
  EXPECT_EQ(o.quality, 255);
  EXPECT_EQ(o.resize, ResizeMode::fit_within(1920, 1080));
  EXPECT_EQ(o.bitDepth, BitDepth::Ten);
  // Members in reverse order read the same.
  const json::Value v = json::parse(text).value();
  std::string reversed = "{";
  const auto& members = v.as_object();
  // The iterator is tested before it is stepped back, so the first member is still handled and
  // begin() is never decremented.
  for (auto it = members.end(); it != members.begin();) {
    --it;
    // A length above 1 means that a member already follows the opening brace, so a comma is due.
    // The key goes through write_value to get its quotes and any escapes.
    reversed += (reversed.size() > 1 ? "," : "") + json::write_value(json::Value(it->first)) + ":" +
                json::write_value(it->second);
  }
  reversed += "}";
  // The order of the input must not leak into the record: writing it again gives the fixed order
  // of the original text.
  EXPECT_EQ(via_text<ConversionOptions>(reversed), text);
}

TEST(ConversionOptionsJson, MissingKeysTakeTheirDefaults) {
  // What the multi-size view sends: everything but colorProfile, bitDepth, preserveFileDate.
  const std::string text =
      R"({"format":"webp","quality":70,"speed":6,"lossless":false,"chromaSubsampling":"Yuv422","stripMetadata":true,"resize":{"type":"width","width":640},"resizeAlgorithm":"nearest","lockAspectRatio":true,"preventUpscale":false})";
  const ConversionOptions o = json::from_text<ConversionOptions>(text).value();
  // The first three checks cover the absent keys, and the last two show that the keys that are
  // present keep their values instead of falling back as well.
  EXPECT_EQ(o.colorProfile, ColorProfile::Keep);
  EXPECT_EQ(o.bitDepth, BitDepth::Auto);
  EXPECT_FALSE(o.preserveFileDate);
  EXPECT_EQ(o.resize, ResizeMode::width(640));
  EXPECT_EQ(o.format, OutputFormat::Webp);
}

TEST(ConversionOptionsJson, TextPathMessages) {
  struct Case {
    std::string text, out;
  };
  // Columns count from 1 and mostly name the last character read: in {"quality":300} the number
  // fills columns 12 to 14, so the error is at 14. A number with a fraction or exponent is a float
  // even when its value is whole, so 80.0 and 1e2 are refused, and an integer too large for 64
  // bits is reported as the float 1e20. A repeated key is caught at the end of its second name,
  // before its value. With two bad members, the one that comes first in the text is reported.
  const Case cases[] = {
      {R"({"quality":300})", "error: invalid value: integer `300`, expected u8 at line 1 column 14"},
      {R"({"quality":256})", "error: invalid value: integer `256`, expected u8 at line 1 column 14"},
      {R"({"quality":-1})", "error: invalid value: integer `-1`, expected u8 at line 1 column 13"},
      {R"({"quality":80.5})", "error: invalid type: floating point `80.5`, expected u8 at line 1 column 15"},
      {R"({"quality":80.0})", "error: invalid type: floating point `80.0`, expected u8 at line 1 column 15"},
      {R"({"quality":1e2})", "error: invalid type: floating point `100.0`, expected u8 at line 1 column 14"},
      {R"({"quality":99999999999999999999})",
       "error: invalid type: floating point `1e20`, expected u8 at line 1 column 31"},
      {R"({"quality":"80"})", "error: invalid type: string \"80\", expected u8 at line 1 column 15"},
      {R"({"quality":null})", "error: invalid type: null, expected u8 at line 1 column 15"},
      {R"({"lossless":0})", "error: invalid type: integer `0`, expected a boolean at line 1 column 13"},
      {R"({"lossless":"true"})", "error: invalid type: string \"true\", expected a boolean at line 1 column 18"},
      {R"({"lossless":null})", "error: invalid type: null, expected a boolean at line 1 column 16"},
      {R"({"format":"jpeg"})",
       "error: unknown variant `jpeg`, expected one of `avif`, `webp`, `png`, `jpg` at line 1 column 16"},
      {R"({"chromaSubsampling":"yuv420"})",
       "error: unknown variant `yuv420`, expected one of `Yuv444`, `Yuv422`, `Yuv420` at line 1 column 29"},
      {R"({"colorProfile":"sRGB"})", "error: unknown variant `sRGB`, expected `keep` or `srgb` at line 1 column 22"},
      {R"({"colorProfile":{"srgb":0}})", "error: invalid type: integer `0`, expected unit at line 1 column 25"},
      {R"({"bitDepth":"8"})", "error: unknown variant `8`, expected one of `auto`, `eight`, `ten` at line 1 column 15"},
      {R"({"resizeAlgorithm":"lanczos3"})",
       "error: unknown variant `lanczos3`, expected one of `nearest`, `bilinear`, `bicubic`, `lanczos` at line 1 column 29"},
      {R"({"format":["webp"]})", "error: expected value at line 1 column 11"},
      {R"({"quality":1,"quality":2})", "error: duplicate field `quality` at line 1 column 22"},
      {"{\n  \"quality\": 1,\n  \"quality\": 2\n}", "error: duplicate field `quality` at line 3 column 11"},
      {R"({"quality":300,"format":"gif"})", "error: invalid value: integer `300`, expected u8 at line 1 column 14"},
      {R"({"format":"gif","quality":300})",
       "error: unknown variant `gif`, expected one of `avif`, `webp`, `png`, `jpg` at line 1 column 15"},
      {"null", "error: invalid type: null, expected struct ConversionOptions at line 1 column 4"},
      {"\"avif\"", "error: invalid type: string \"avif\", expected struct ConversionOptions at line 1 column 6"},
      {R"(["avif",80,4,false,"Yuv420",false,"keep","auto",false,{"type":"none"},"lanczos",true,true,1])",
       "error: trailing characters at line 1 column 91"},
      {R"(["webp",null])", "error: invalid type: null, expected u8 at line 1 column 12"},
      {R"({"quality":80,})", "error: trailing comma at line 1 column 15"},
      {R"({"quality":80)", "error: EOF while parsing an object at line 1 column 13"},
      {"", "error: EOF while parsing a value at line 1 column 0"},
      {R"({"quality":80} {})", "error: trailing characters at line 1 column 16"},
  };
  // The whole message is compared, position included; the input is added to a failure because many
  // rows share similar texts.
  for (const Case& c : cases) EXPECT_EQ(via_text<ConversionOptions>(c.text), c.out) << c.text;
}

TEST(ConversionOptionsJson, ValuePathMessages) {
  struct Case {
    std::string text, out;
  };
  // Parsing keeps the last of two equal keys, so quality 2 wins where the text path reports a
  // duplicate. An enum may also be given as an object with one key and a null value: {"webp":null}
  // reads as webp, while no key, two keys or a payload such as 0 is refused. A fourteenth array
  // element is reported by length here, not as trailing characters. Quality 0 is accepted, since
  // the reader checks only that the number fits its type.
  const Case cases[] = {
      {R"({"quality":300})", "error: invalid value: integer `300`, expected u8"},
      {R"({"quality":0})", R"({"format":"avif","quality":0,)"},
      {R"({"quality":1,"quality":2})", R"({"format":"avif","quality":2,)"},
      // Members are visited in key order: format comes before quality.
      {R"({"quality":300,"format":"gif"})", "error: unknown variant `gif`, expected one of `avif`, `webp`, `png`, `jpg`"},
      {R"({"format":["webp"]})", "error: invalid type: sequence, expected string or map"},
      {R"({"format":{"webp":null}})", R"({"format":"webp",)"},
      {R"({"format":{"webp":null,"png":null}})", "error: invalid value: map, expected map with a single key"},
      {R"({"format":{}})", "error: invalid value: map, expected map with a single key"},
      {R"({"format":null})", "error: invalid type: null, expected string or map"},
      {R"({"colorProfile":{"srgb":0}})", "error: invalid type: integer `0`, expected unit"},
      {R"(["webp",90])", R"({"format":"webp","quality":90,)"},
      {R"(["avif",80,4,false,"Yuv420",false,"keep","auto",false,{"type":"none"},"lanczos",true,true,1])",
       "error: invalid length 14, expected fewer elements in array"},
      {"null", "error: invalid type: null, expected struct ConversionOptions"},
      {"true", "error: invalid type: boolean `true`, expected struct ConversionOptions"},
  };
  for (const Case& c : cases) {
    const std::string out = via_value<ConversionOptions>(c.text);
    // Rows that start with "error: " must match in full. The others hold just the beginning of the
    // written record, up to quality, so only that many characters are compared.
    if (c.out.rfind("error: ", 0) == 0) {
      EXPECT_EQ(out, c.out) << c.text;
    } else {
      EXPECT_EQ(out.substr(0, c.out.size()), c.out) << c.text;
    }
  }
}

}  // namespace
}  // namespace korvane::test
