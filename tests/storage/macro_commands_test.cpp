/*
 * Exercises the commands that list, save and delete macros, together with the name comparison used
 * for them. The commands take no path, so a test that calls them first constructs a ConfigHome and
 * then finds the result in that home's settings file. Replies are compared whole, or parsed back
 * from their JSON to look at the list. A list starts with the built-in macros and continues with
 * the saved ones in file order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/read.h"
#include "storage/macros/builtin_macros.h"
#include "storage/records/app_settings_json.h"
#include "storage/storage_commands.h"
#include "storage_test_support.h"

namespace korvane {
namespace {

using test::ConfigHome;

// The expectation only records a failure and does not return, so the text of an error reply still
// reaches the JSON parser.
std::vector<Macro> listed(const CommandReply& reply) {
  EXPECT_TRUE(reply.ok()) << reply.text();
  return json::from_text<std::vector<Macro>>(reply.text()).value();
}

std::vector<std::string> names_of(const std::vector<Macro>& macros) {
  std::vector<std::string> names;
  for (const auto& m : macros) names.push_back(m.name);
  return names;
}

// Reads the file without going through get_macros, so the result holds only what was written and
// no built-ins.
std::vector<Macro> saved_macros(const ConfigHome& home) {
  return json::from_text<AppSettings>(test::read_file_text(home.settings_file())).value().customMacros;
}

// The default suffix passes the character check, so a test that sets only the name can fail only
// because of the name.
Macro macro(const std::string& name, const std::string& suffix = "_m", std::optional<std::string> folder = {}) {
  Macro m;
  m.name = name;
  m.description = "mine";
  m.filenameSuffix = suffix;
  m.outputDir = std::move(folder);
  return m;
}

// Follows the quoted name, which the reply shows trimmed but in the letter case that was sent.
const std::string kBuiltinRefusal = " is the name of a built-in macro. Choose a different name.";
const std::string kSuffixRefusal = "The filename suffix can't contain any of these characters: \\ / : * ? \" < > |";

TEST(MacroNames, TrimmedAndFullyLowerCased) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Lower-casing is not case folding: STRASSE becomes strasse and never meets straße. A small σ is
  // already lower case and stays, while a capital sigma at the end of a word turns into ς, so only
  // one of the two Greek pairs matches. Trimming covers U+00A0 and U+3000 but leaves a double
  // space inside the name alone.
  const Case cases[] = {
      {"Web 1920", "web 1920", true},
      {"\u00A0Web 1920\u3000\t", "WEB 1920", true},
      {"ΟΔΟΣ", "οδος", true},  // a final capital sigma becomes the final small sigma
      {"ΟΔΟΣ", "οδοσ", false},
      {"İ", "i\u0307", true},
      {"STRASSE", "straße", false},
      {"Web  1920", "Web 1920", false},
  };
  for (const Case& c : cases) EXPECT_EQ(names_equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(Macros, WithoutAFileTheThreeBuiltIns) {
  ConfigHome home;
  const std::vector<Macro> macros = listed(get_macros());
  EXPECT_EQ(macros, builtin_macros());
  // Comparing the text also fixes the field order, the spelling of enum values and the null
  // written for a missing output folder.
  EXPECT_EQ(json::to_text(macros),
            R"([{"name":"Web 1920","description":"Cap to 1920px on longest dim, AVIF q=80, suffix _web","options":{"format":"avif","quality":80,"speed":6,"lossless":false,"chromaSubsampling":"Yuv420","stripMetadata":true,"colorProfile":"keep","bitDepth":"auto","preserveFileDate":false,"resize":{"type":"fitWithin","maxWidth":1920,"maxHeight":1920},"resizeAlgorithm":"lanczos","lockAspectRatio":true,"preventUpscale":true},"outputDir":null,"filenameSuffix":"_web","isBuiltin":true},)"
            R"({"name":"Thumbnail 400","description":"Resize to 400px wide, WebP q=75, suffix _thumb","options":{"format":"webp","quality":75,"speed":4,"lossless":false,"chromaSubsampling":"Yuv420","stripMetadata":true,"colorProfile":"keep","bitDepth":"auto","preserveFileDate":false,"resize":{"type":"width","width":400},"resizeAlgorithm":"lanczos","lockAspectRatio":true,"preventUpscale":true},"outputDir":null,"filenameSuffix":"_thumb","isBuiltin":true},)"
            R"({"name":"Lossless PNG","description":"Re-encode as lossless PNG, preserve metadata, suffix _lossless","options":{"format":"png","quality":100,"speed":4,"lossless":true,"chromaSubsampling":"Yuv420","stripMetadata":false,"colorProfile":"keep","bitDepth":"auto","preserveFileDate":false,"resize":{"type":"none"},"resizeAlgorithm":"lanczos","lockAspectRatio":true,"preventUpscale":true},"outputDir":null,"filenameSuffix":"_lossless","isBuiltin":true}])");
}

TEST(Macros, RefusalsComeInOrderAndWriteNothing) {
  ConfigHome home;
  struct Case {
    Macro sent;
    std::string reply;
  };
  // The first two entries break two rules at once and so show the order: a blank name is reported
  // before the suffix ":", and so is a built-in's name. Tab and U+0085 get the suffix sentence
  // too, although it lists neither.
  const Case cases[] = {
      {macro(" \t\u3000", ":"), "Give the macro a name."},
      {macro("web 1920", ":"), "\"web 1920\"" + kBuiltinRefusal},
      {macro("Web 1920 "), "\"Web 1920\"" + kBuiltinRefusal},
      {macro("LOSSLESS png"), "\"LOSSLESS png\"" + kBuiltinRefusal},
      {macro("Colon", "a:b"), kSuffixRefusal},
      {macro("Bar", "|"), kSuffixRefusal},
      {macro("Tab", "_\t"), kSuffixRefusal},
      {macro("C1 control", "_\u0085"), kSuffixRefusal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(save_macro(c.sent), CommandReply::error(c.reply)) << c.sent.name;
  }
  EXPECT_FALSE(std::filesystem::exists(home.settings_file()));
}

TEST(Macros, SavingTrimsTheNameAndReplacesAnyLetterCase) {
  ConfigHome home;
  EXPECT_EQ(save_macro(macro("  Holiday  ", "_été", std::string(" /out "))), CommandReply::null());
  EXPECT_EQ(save_macro(macro("Plain", "")), CommandReply::null());
  EXPECT_EQ(save_macro(macro("HOLIDAY", "_2")), CommandReply::null());
  Macro flagged = macro("Flagged");
  // The flag is kept as sent, so a saved macro can carry it.
  flagged.isBuiltin = true;
  EXPECT_EQ(save_macro(flagged), CommandReply::null());

  const std::vector<Macro> saved = saved_macros(home);
  // HOLIDAY took the place of Holiday by removal and appending. Replacing in position would have
  // put it before Plain. Nothing of the old entry survives, not even its output folder.
  EXPECT_EQ(saved, (std::vector<Macro>{macro("Plain", ""), macro("HOLIDAY", "_2"), flagged}));
  EXPECT_EQ(names_of(listed(get_macros())),
            (std::vector<std::string>{"Web 1920", "Thumbnail 400", "Lossless PNG", "Plain", "HOLIDAY", "Flagged"}));

  // The output folder is stored as sent.
  EXPECT_EQ(save_macro(macro("Folder", "_f", std::string(" /out "))), CommandReply::null());
  EXPECT_EQ(saved_macros(home).back().outputDir, " /out ");
}

TEST(Macros, DeletingNeedsTheExactNameAndAlwaysRewrites) {
  ConfigHome home;
  ASSERT_TRUE(save_macro(macro("Holiday")).ok());
  // Deletion compares letter case, unlike saving, yet a name that matches nothing still gets a
  // success reply.
  EXPECT_EQ(delete_macro("holiday"), CommandReply::null());
  EXPECT_EQ(delete_macro("Web 1920"), CommandReply::null());
  EXPECT_EQ(names_of(listed(get_macros())),
            (std::vector<std::string>{"Web 1920", "Thumbnail 400", "Lossless PNG", "Holiday"}));
  EXPECT_EQ(delete_macro("Holiday"), CommandReply::null());
  EXPECT_TRUE(saved_macros(home).empty());
}

TEST(Macros, ASavedMacroHidesTheBuiltInOfItsNameInAnyCase) {
  ConfigHome home;
  AppSettings stored;
  // Written straight to the file because save_macro refuses a built-in's name.
  stored.customMacros = {macro("lossless png", "_mine")};
  home.write_settings_text(json::to_text(stored));
  EXPECT_EQ(names_of(listed(get_macros())),
            (std::vector<std::string>{"Web 1920", "Thumbnail 400", "lossless png"}));
}

}  // namespace
}  // namespace korvane
