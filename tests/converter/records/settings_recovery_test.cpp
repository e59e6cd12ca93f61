/*
 * Checks that saved settings are salvaged piece by piece: a setting that cannot be read falls back
 * to its default while its neighbours survive. Text passes through json::parse and then
 * recover_app_settings, so the inputs are well-formed JSON with unsuitable content. The last test
 * calls rewrite_legacy_keys directly to show how the two spellings of the size names are
 * exchanged.
 */
#include "storage/records/settings_recovery.h"

#include <gtest/gtest.h>

#include "json/parse.h"
#include "storage/records/app_settings_json.h"
#include "storage/records/legacy_keys.h"

namespace korvane::test {
namespace {

AppSettings recover(const std::string& text) {
  const json::ReadResult<json::Value> parsed = json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return recover_app_settings(parsed.value());
}

TEST(SettingsRecovery, BadKeysKeepTheirDefaultsOthersKeepTheirValues) {
  const AppSettings s = recover(
      R"({"theme":"Dark","windowSize":[-1,600],"windowPosition":[5,6],"showNotifications":false,"defaultOutputDir":"/o","unknown":1})");
  // The capital letter in "Dark" and the negative width in [-1,600] each cost only their own
  // setting.
  EXPECT_EQ(s.theme, Theme::System);
  EXPECT_FALSE(s.windowSize.has_value());
  EXPECT_EQ(s.windowPosition, (WindowPosition{5, 6}));
  EXPECT_FALSE(s.showNotifications);
  EXPECT_EQ(s.defaultOutputDir, "/o");
}

TEST(SettingsRecovery, ListsKeepTheElementsThatRead) {
  const AppSettings s = recover(
      R"({"customMacros":[{"name":"a","description":"","options":{}},{"name":"b","description":""},{"name":"c","description":"","options":{"quality":5}}],"recentDirectories":["/a",5,"/b"],"customPresets":{"name":"x"}})");
  // Macro b has no options and is dropped, so c moves up to index 1. The 5 among the directories
  // is dropped likewise, while an object or a bare string in place of a list gives an empty list.
  ASSERT_EQ(s.customMacros.size(), 2u);
  EXPECT_EQ(s.customMacros[0].name, "a");
  EXPECT_EQ(s.customMacros[1].name, "c");
  EXPECT_EQ(s.customMacros[1].options.quality, 5);
  EXPECT_EQ(s.recentDirectories, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_TRUE(s.customPresets.empty());
  EXPECT_TRUE(recover(R"({"recentDirectories":"/a"})").recentDirectories.empty());
}

TEST(SettingsRecovery, OptionsAreTakenOrRefusedWhole) {
  const AppSettings s = recover(R"({"defaultOptions":{"format":"png","quality":300}})");
  // Quality 300 is refused and the format beside it is lost too: options are not salvaged member
  // by member as the top level is.
  EXPECT_EQ(s.defaultOptions, ConversionOptions{});
}

TEST(SettingsRecovery, LegacySizeNamesAreTriedBothWays) {
  // Both spellings: refused as a duplicate as it stands; the camelCase rewrite keeps the
  // value that stood under max_width.
  AppSettings s = recover(
      R"({"defaultOptions":{"quality":70,"resize":{"type":"fitWithin","maxWidth":1,"max_width":2,"maxHeight":3}}})");
  EXPECT_EQ(s.defaultOptions.resize, ResizeMode::fit_within(2, 3));
  EXPECT_EQ(s.defaultOptions.quality, 70);
  // Options inside a preset get the same second try as the default ones: 8 under max_width
  // replaces 9, and the lone max_height is simply renamed.
  s = recover(R"({"customPresets":[{"name":"p","description":"","options":{"resize":{"type":"fitWithin","max_width":8,"maxWidth":9,"max_height":4}}}]})");
  ASSERT_EQ(s.customPresets.size(), 1u);
  EXPECT_EQ(s.customPresets[0].options.resize, ResizeMode::fit_within(8, 4));
}

TEST(SettingsRecovery, RepeatedKeysSeeTheLastValueAndNonObjectsGiveDefaults) {
  EXPECT_EQ(recover(R"({"theme":"dark","theme":"light"})").theme, Theme::Light);
  EXPECT_EQ(recover("[1,2]"), AppSettings{});
  EXPECT_EQ(recover("null"), AppSettings{});
}

TEST(LegacyKeys, RewritesAtEveryDepthInBothDirections) {
  const json::Value v = json::parse(R"({"max_width":1,"a":[{"maxHeight":2,"max_height":3}],"s":"max_width"})").value();
  // Where both spellings meet in one object, the value under max_height wins in either direction,
  // so 3 replaces 2. Only keys are renamed; the string "max_width" under s stays.
  EXPECT_EQ(json::write_value(rewrite_legacy_keys(v, true)), R"({"a":[{"maxHeight":3}],"maxWidth":1,"s":"max_width"})");
  EXPECT_EQ(json::write_value(rewrite_legacy_keys(v, false)), R"({"a":[{"max_height":3}],"max_width":1,"s":"max_width"})");
  EXPECT_EQ(rewrite_legacy_keys(json::parse("[1,\"x\",null]").value(), true), json::parse("[1,\"x\",null]").value());
}

}  // namespace
}  // namespace korvane::test
