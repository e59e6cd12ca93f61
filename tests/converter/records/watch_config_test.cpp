/*
 * Checks how a WatchConfig is read from and written to JSON, including its nested, tagged
 * schedule. Inputs go through the text reader and through a parsed json::Value, which must yield
 * equal configs; for refusals each route has its own expected message. The writing test fixes the
 * order and indentation of the parts it compares, then reads the text back to show that nothing
 * was lost.
 */
#include "watch/records/watch_config_json.h"

#include <gtest/gtest.h>

#include "record_test_support.h"

namespace korvane::test {
namespace {

TEST(WatchConfigJson, MinimalConfigTakesTheDefaults) {
  const std::string text = R"({"watchDir":"/a","outputDir":"/b","options":{}})";
  // One set of checks serves both routes. The assertion has to come first, because the lines after
  // it dereference the result.
  for (const auto& r : {read_watch_config_json(text), json::from_value<WatchConfig>(json::parse(text).value())}) {
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->watchDir, "/a");
    EXPECT_EQ(r->outputDir, "/b");
    EXPECT_EQ(r->options, ConversionOptions{});
    EXPECT_FALSE(r->recursive);
    EXPECT_EQ(r->onConflict, OnConflict::Rename);
    EXPECT_FALSE(r->processExisting);
    EXPECT_EQ(r->schedule, WatchSchedule::live());
  }
}

TEST(WatchConfigJson, Refusals) {
  struct Case {
    // The routes are listed apart because they do not differ by position alone: a null onConflict
    // is "invalid type: null" for the value route but "expected value" for the text route.
    std::string text, value_out, text_out;
  };
  // Ends in a comma, so a row adds one last member and the closing brace. It is 47 characters long
  // and "schedule": takes 11 more, which puts the start of a schedule at column 59.
  const std::string head = R"({"watchDir":"/a","outputDir":"/b","options":{},)";
  // The schedule {"kind":"interval"} fills columns 59 to 77, and its missing minutes are reported
  // at 78, one past it. An unknown kind is reported at its own closing quote instead, column 72
  // for Live. A whole config given as a list is judged by length, so ["/a","/b"] fails as 2
  // elements out of 7 and not by naming options.
  const Case cases[] = {
      {R"({"watchDir":"/a","outputDir":"/b"})", "error: missing field `options`",
       "error: missing field `options` at line 1 column 34"},
      {R"({"options":{}})", "error: missing field `watchDir`", "error: missing field `watchDir` at line 1 column 14"},
      {head + R"("onConflict":null})", "error: invalid type: null, expected string or map",
       "error: expected value at line 1 column 61"},
      {head + R"("schedule":{"kind":"interval"}})", "error: missing field `minutes`",
       "error: missing field `minutes` at line 1 column 78"},
      {head + R"("schedule":{"minutes":15}})", "error: missing field `kind`",
       "error: missing field `kind` at line 1 column 72"},
      {head + R"("schedule":{"kind":"Live"}})", "error: unknown variant `Live`, expected one of `live`, `interval`, `daily`",
       "error: unknown variant `Live`, expected one of `live`, `interval`, `daily` at line 1 column 72"},
      {head + R"("schedule":{"kind":"interval","minutes":5000000000}})",
       "error: invalid value: integer `5000000000`, expected u32",
       "error: invalid value: integer `5000000000`, expected u32 at line 1 column 99"},
      {head + R"("schedule":{"kind":"interval","minutes":1.5}})", "error: invalid type: floating point `1.5`, expected u32",
       "error: invalid type: floating point `1.5`, expected u32 at line 1 column 92"},
      {head + R"("schedule":{"kind":"daily","time":7}})", "error: invalid type: integer `7`, expected a string",
       "error: invalid type: integer `7`, expected a string at line 1 column 84"},
      {head + R"("schedule":null})", "error: invalid type: null, expected internally tagged enum WatchSchedule",
       "error: invalid type: null, expected internally tagged enum WatchSchedule at line 1 column 62"},
      {head + R"("schedule":["interval"]})",
       "error: invalid length 0, expected struct variant WatchSchedule::Interval with 1 element",
       "error: invalid length 0, expected struct variant WatchSchedule::Interval with 1 element at line 1 column 71"},
      {head + R"("schedule":["daily"]})", "error: invalid length 0, expected struct variant WatchSchedule::Daily with 1 element",
       "error: invalid length 0, expected struct variant WatchSchedule::Daily with 1 element at line 1 column 68"},
      {head + R"("schedule":["interval",1,2]})", "error: invalid length 2, expected 1 element in sequence",
       "error: invalid length 2, expected 1 element in sequence at line 1 column 75"},
      {head + R"("schedule":["live",1]})", "error: invalid length 1, expected 0 elements in sequence",
       "error: invalid length 1, expected 0 elements in sequence at line 1 column 69"},
      {"[]", "error: invalid length 0, expected struct WatchConfig with 7 elements",
       "error: invalid length 0, expected struct WatchConfig with 7 elements at line 1 column 2"},
      {R"(["/a","/b"])", "error: invalid length 2, expected struct WatchConfig with 7 elements",
       "error: invalid length 2, expected struct WatchConfig with 7 elements at line 1 column 11"},
      {"\"/a\"", "error: invalid type: string \"/a\", expected struct WatchConfig",
       "error: invalid type: string \"/a\", expected struct WatchConfig at line 1 column 4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(via_value<WatchConfig>(c.text), c.value_out) << c.text;
    EXPECT_EQ(via_text<WatchConfig>(c.text), c.text_out) << c.text;
  }
}

// Reading settles only type and shape: 0 minutes and the time 25:99 come through unchanged, so
// code that uses a schedule cannot rely on the reader to have checked them.
TEST(WatchConfigJson, SchedulesAreReadWithoutRangeChecks) {
  struct Case {
    std::string schedule;
    WatchSchedule expected;
  };
  // The kind may stand after the members it governs, and members the kind does not use are
  // ignored, such as minutes on live. The list form carries the kind first and then its value.
  const Case cases[] = {
      {R"({"kind":"interval","minutes":15})", WatchSchedule::interval(15)},
      {R"({"kind":"interval","minutes":0})", WatchSchedule::interval(0)},
      {R"({"kind":"daily","time":"25:99"})", WatchSchedule::daily("25:99")},
      {R"({"kind":"live","minutes":5})", WatchSchedule::live()},
      {R"({"minutes":15,"kind":"interval","extra":[1]})", WatchSchedule::interval(15)},
      {R"(["daily","07:05"])", WatchSchedule::daily("07:05")},
      {R"(["live"])", WatchSchedule::live()},
  };
  for (const Case& c : cases) {
    const std::string text = R"({"watchDir":"/a","outputDir":"/b","options":{},"schedule":)" + c.schedule + "}";
    const auto from_text = read_watch_config_json(text);
    // Stops before the dereference below when reading failed, and prints the reader's error beside
    // the input.
    ASSERT_TRUE(from_text.ok()) << text << from_text.error().text();
    EXPECT_EQ(from_text->schedule, c.expected) << text;
    EXPECT_EQ(json::from_value<WatchConfig>(json::parse(text).value())->schedule, c.expected) << text;
  }
}

TEST(WatchConfigJson, WatchJsonLayout) {
  WatchConfig config;
  config.watchDir = "/in";
  config.outputDir = "/out";
  config.onConflict = OnConflict::Overwrite;
  config.schedule = WatchSchedule::daily("07:05");
  const std::string text = write_watch_config_json(config);
  // Begins at onConflict, so what stands between the start of options and that line is not
  // compared and can change without breaking this test.
  const std::string tail = "  \"onConflict\": \"overwrite\",\n  \"processExisting\": false,\n  \"schedule\": {\n    \"kind\": \"daily\",\n    \"time\": \"07:05\"\n  }\n}";
  // Without this, a text shorter than the tail would make the unsigned subtraction below wrap
  // round, and substr would throw instead of giving a readable failure.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(text.rfind("{\n  \"watchDir\": \"/in\",\n  \"outputDir\": \"/out\",\n  \"options\": {\n    \"format\"", 0), 0u);
  EXPECT_EQ(read_watch_config_json(text).value(), config);
  config.schedule = WatchSchedule::live();
  // The brace right after the kind shows that a live schedule writes neither minutes nor a time.
  EXPECT_NE(write_watch_config_json(config).find("  \"schedule\": {\n    \"kind\": \"live\"\n  }\n}"), std::string::npos);
  config.schedule = WatchSchedule::interval(30);
  EXPECT_EQ(read_watch_config_json(write_watch_config_json(config)).value(), config);
}

}  // namespace
}  // namespace korvane::test
