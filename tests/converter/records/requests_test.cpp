/*
 * Checks how conversion requests are read from JSON: batch requests, multi-size requests, their
 * size entries, and the optional conflict argument. Accepted inputs are compared as records or as
 * rewritten text, and refused ones by their exact message. Several rules depend on the difference
 * between a missing key, a null and an array that ends early, so these are tested apart.
 */
#include "converter/records/requests_json.h"

#include <gtest/gtest.h>

#include "record_test_support.h"

namespace korvane::test {
namespace {

constexpr const char* kOptions = R"({"format":"webp"})";

TEST(BatchConversionRequestJson, MissingKeysMeanNullOrDefault) {
  const std::string sparse = std::string(R"({"inputPaths":["/a.jpg","/b.png"],"options":)") + kOptions + "}";
  // Writes out each optional member with the value it should have when missing, so comparing the
  // two records checks all the defaults at once.
  const std::string full = std::string(R"({"inputPaths":["/a.jpg","/b.png"],"outputDir":null,"options":)") + kOptions +
                           R"(,"filenamePattern":null,"skipExisting":false,"preserveStructure":false,"baseDir":null,"onConflict":null,"afterConversion":"keep"})";
  const auto a = json::from_value<BatchConversionRequest>(json::parse(sparse).value());
  const auto b = json::from_value<BatchConversionRequest>(json::parse(full).value());
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(a.value(), b.value());
  EXPECT_EQ(a->inputPaths, (std::vector<std::string>{"/a.jpg", "/b.png"}));
  EXPECT_EQ(a->options.format, OutputFormat::Webp);
  EXPECT_EQ(a->afterConversion, AfterConversion::Keep);
  // With neither onConflict nor skipExisting set, the policy falls back to renaming.
  EXPECT_EQ(a->conflict_policy(), OnConflict::Rename);
}

TEST(BatchConversionRequestJson, ConflictPolicy) {
  struct Case {
    std::string members;
    OnConflict policy;
  };
  // An explicit onConflict wins over skipExisting. If it is null or missing, skipExisting set to
  // true means Skip, and otherwise the policy is Rename. A choice may also be written as an object
  // with one key and a null, so {"skip":null} equals "skip".
  const Case cases[] = {
      {R"("skipExisting":true,"onConflict":"rename")", OnConflict::Rename},
      {R"("skipExisting":true,"onConflict":null)", OnConflict::Skip},
      {R"("skipExisting":false)", OnConflict::Rename},
      {R"("onConflict":{"skip":null})", OnConflict::Skip},
      {R"("onConflict":"overwrite")", OnConflict::Overwrite},
  };
  for (const Case& c : cases) {
    const std::string text = R"({"inputPaths":[],"options":{},)" + c.members + "}";
    const auto r = json::from_value<BatchConversionRequest>(json::parse(text).value());
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_EQ(r->conflict_policy(), c.policy) << text;
  }
}

TEST(BatchConversionRequestJson, Refusals) {
  struct Case {
    std::string text, out;
  };
  // Names of choices are case-sensitive, and afterConversion may be missing but not null. Members
  // are checked as they are read, so {"skipExisting":1} reports the wrong type before the missing
  // inputPaths is noticed. In the array form the reported length is the position of the first
  // required element that is absent: [["/a.jpg"]] has one element but gives 2, because outputDir
  // may be left out and options, at index 2, may not.
  const Case cases[] = {
      {R"({"inputPaths":[],"options":{},"afterConversion":"Trash"})",
       "error: unknown variant `Trash`, expected `keep` or `trash`"},
      {R"({"inputPaths":[],"options":{},"afterConversion":"delete"})",
       "error: unknown variant `delete`, expected `keep` or `trash`"},
      {R"({"inputPaths":[],"options":{},"afterConversion":null})", "error: invalid type: null, expected string or map"},
      {R"({"inputPaths":[],"options":{},"onConflict":{"skip":null,"rename":null}})",
       "error: invalid value: map, expected map with a single key"},
      {R"({"inputPaths":[],"options":{},"onConflict":"Skip"})",
       "error: unknown variant `Skip`, expected one of `rename`, `skip`, `overwrite`"},
      {R"({"inputPaths":"/a.jpg","options":{}})", "error: invalid type: string \"/a.jpg\", expected a sequence"},
      {R"({"inputPaths":["/a.jpg",null],"options":{}})", "error: invalid type: null, expected a string"},
      {R"({"outputDir":5,"inputPaths":[],"options":{}})", "error: invalid type: integer `5`, expected a string"},
      {R"({"skipExisting":1})", "error: invalid type: integer `1`, expected a boolean"},
      {"{}", "error: missing field `inputPaths`"},
      {R"({"inputPaths":[]})", "error: missing field `options`"},
      {R"({"inputPaths":[],"options":{"quality":300}})", "error: invalid value: integer `300`, expected u8"},
      {R"([["/a.jpg"]])", "error: invalid length 2, expected struct BatchConversionRequest with 9 elements"},
      {R"([["/a.jpg"],null])", "error: invalid length 2, expected struct BatchConversionRequest with 9 elements"},
      {R"([[],null,{},null,false,false,null,null,"keep",1])", "error: invalid length 10, expected fewer elements in array"},
      {"[]", "error: invalid length 0, expected struct BatchConversionRequest with 9 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(via_value<BatchConversionRequest>(c.text), c.out) << c.text;
  // Three elements are enough for an array, since everything after options has a default.
  const auto r = json::from_value<BatchConversionRequest>(json::parse(R"([["/a"],"/out",{"quality":5}])").value());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->outputDir, "/out");
  EXPECT_EQ(r->options.quality, 5);
}

TEST(MultiSizeRequestJson, ReadsSizesInOrder) {
  // The two sizes list their keys in different orders, which must not matter. The first one also
  // has a format key, which a size does not know and therefore ignores.
  const std::string text =
      R"({"inputPath":"/p.jpg","outputDir":"/out","options":{"format":"png"},"sizes":[{"name":"small","suffix":"_s","width":320,"format":"jpg"},{"name":"big","width":1920,"height":1080,"suffix":"_b","quality":90,"mode":"cover"}],"subfolderPerSize":true})";
  const auto r = json::from_value<MultiSizeRequest>(json::parse(text).value());
  ASSERT_TRUE(r.ok()) << r.error().text();
  ASSERT_EQ(r->sizes.size(), 2u);
  // Members the JSON leaves out stay empty instead of becoming 0, so a missing height can be told
  // from a given one.
  EXPECT_EQ(r->sizes[0], (SizeSpec{"small", 320, std::nullopt, "_s", std::nullopt, std::nullopt}));
  EXPECT_EQ(r->sizes[1], (SizeSpec{"big", 1920, 1080, "_b", 90, SizeMode::Cover}));
  EXPECT_FALSE(r->onConflict.has_value());
  EXPECT_TRUE(r->subfolderPerSize);
  // The jpg inside the first size has no effect on the format of the request.
  EXPECT_EQ(r->options.format, OutputFormat::Png);
}

TEST(MultiSizeRequestJson, Refusals) {
  struct Case {
    std::string text, out;
  };
  // Ends right after the sizes key, so each case adds the value and the brace that closes the
  // request.
  const std::string head = R"({"inputPath":"/p.jpg","outputDir":"/out","options":{},"sizes":)";
  // Here outputDir is required and null is refused, unlike in a batch request. A width of 1920.5
  // is an error and is not rounded, and 300 does not fit the 8-bit quality, whose largest value is
  // 255. One bad size, even the last of three, refuses the whole request.
  const Case cases[] = {
      {R"({"inputPath":"/p.jpg","outputDir":null,"options":{},"sizes":[]})", "error: invalid type: null, expected a string"},
      {head + R"([{"name":"a","suffix":"_a","mode":"crop"}]})", "error: unknown variant `crop`, expected `fit` or `cover`"},
      {head + R"([{"name":"a","suffix":"_a","width":1920.5}]})", "error: invalid type: floating point `1920.5`, expected u32"},
      {head + R"([{"name":"a","suffix":"_a","quality":300}]})", "error: invalid value: integer `300`, expected u8"},
      {head + R"([{"name":"a","suffix":"_a"},{"name":"b","suffix":"_b"},{"name":"c"}]})", "error: missing field `suffix`"},
      {head + R"([5]})", "error: invalid type: integer `5`, expected struct SizeSpec"},
      {head + R"({}})", "error: invalid type: map, expected a sequence"},
      {R"(["/p.jpg","/out",{}])", "error: invalid length 3, expected struct MultiSizeRequest with 6 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(via_value<MultiSizeRequest>(c.text), c.out) << c.text;
}

TEST(SizeSpecJson, ArrayFormAndDefaults) {
  struct Case {
    std::string text, out;
  };
  // Absent members are written back as explicit nulls. In an array just the final mode may be left
  // off: five elements are accepted, but four are refused because the place of quality must be
  // filled, if only with null.
  const Case cases[] = {
      {R"({"name":"a","suffix":"_a"})", R"({"name":"a","width":null,"height":null,"suffix":"_a","quality":null,"mode":null})"},
      {R"(["a",null,null,"_a",null])", R"({"name":"a","width":null,"height":null,"suffix":"_a","quality":null,"mode":null})"},
      {R"(["a",1,2,"_a",3,{"fit":null}])", R"({"name":"a","width":1,"height":2,"suffix":"_a","quality":3,"mode":"fit"})"},
      {R"(["a"])", "error: invalid length 1, expected struct SizeSpec with 6 elements"},
      {R"(["a",1,2,"_a"])", "error: invalid length 4, expected struct SizeSpec with 6 elements"},
      {R"({"suffix":"_a"})", "error: missing field `name`"},
      {R"({"name":null,"suffix":"_a"})", "error: invalid type: null, expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(via_value<SizeSpec>(c.text), c.out) << c.text;
}

TEST(OnConflictArgument, OptionalValue) {
  struct Case {
    std::string text;  // empty: the argument is missing
    std::string out;
  };
  // A missing argument and a JSON null both mean that no policy was given. The numbers are the
  // enum values, 1 for skip and 2 for overwrite. In the object form the value beside the name has
  // to be null, so {"rename":1} is refused.
  const Case cases[] = {
      {"", "none"},
      {"null", "none"},
      {"\"skip\"", "1"},
      {R"({"overwrite":null})", "2"},
      {"\"Skip\"", "error: unknown variant `Skip`, expected one of `rename`, `skip`, `overwrite`"},
      {"5", "error: invalid type: integer `5`, expected string or map"},
      {R"({"rename":1})", "error: invalid type: integer `1`, expected unit"},
  };
  for (const Case& c : cases) {
    json::Value v;
    if (!c.text.empty()) v = json::parse(c.text).value();
    // A null pointer stands for the missing argument. v is declared outside the condition so that
    // its address is still valid during the call.
    const auto r = read_optional_on_conflict_value(c.text.empty() ? nullptr : &v);
    std::string out;
    if (!r.ok()) {
      out = "error: " + r.error().text();
    } else {
      out = r.value() ? std::to_string(static_cast<int>(*r.value())) : "none";
    }
    EXPECT_EQ(out, c.out) << c.text;
  }
}

}  // namespace
}  // namespace korvane::test
