/*
 * Exercises the commands that list, save and delete presets, looking at both their replies and the
 * settings file they leave behind. Saved presets are matched by exact name and listed after the
 * built-ins, which neither saving nor deleting touches. Saving and deleting load the file, change
 * the list and write it back, so the later tests run many saves at once and make the load or the
 * write fail. A ConfigHome has to exist before the first command.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "converter/output/fake_file_calls.h"
#include "json/read.h"
#include "storage/presets/builtin_presets.h"
#include "storage/records/app_settings_json.h"
#include "storage/storage_commands.h"
#include "storage_test_support.h"

namespace korvane {
namespace {

using test::ConfigHome;

std::vector<ConversionPreset> listed(const CommandReply& reply) {
  EXPECT_TRUE(reply.ok()) << reply.text();
  return json::from_text<std::vector<ConversionPreset>>(reply.text()).value();
}

std::vector<std::string> names_of(const std::vector<ConversionPreset>& presets) {
  std::vector<std::string> names;
  for (const auto& p : presets) names.push_back(p.name);
  return names;
}

// Bypasses get_presets, so the built-ins are absent and the order is that of the file.
std::vector<ConversionPreset> saved_presets(const ConfigHome& home) {
  return json::from_text<AppSettings>(test::read_file_text(home.settings_file())).value().customPresets;
}

// Giving each save its own quality shows which of several presets with one name survived.
ConversionPreset preset(const std::string& name, std::uint8_t quality = 80, bool builtin = false) {
  ConversionPreset p{name, "mine", ConversionOptions{}, builtin};
  p.options.quality = quality;
  return p;
}

// Order matters here: tests index into the list by position, such as 6 for Social Media, and take
// everything from position 8 on as saved presets.
const std::vector<std::string> kBuiltinNames{"Web Optimized",  "High Quality",   "Maximum Compression",
                                             "WebP Compatible", "PNG Lossless",   "JPEG Universal",
                                             "Social Media",    "Thumbnail"};

TEST(Presets, WithoutAFileTheEightBuiltInsInTableOrder) {
  ConfigHome home;
  const std::vector<ConversionPreset> presets = listed(get_presets());
  EXPECT_EQ(names_of(presets), kBuiltinNames);
  for (const auto& p : presets) EXPECT_TRUE(p.isBuiltin) << p.name;
  EXPECT_EQ(json::to_text(presets[6]),
            R"({"name":"Social Media","description":"AVIF, quality 80, scaled down to fit 1080 x 1080 px. Photo details (EXIF, location) removed.","options":{"format":"avif","quality":80,"speed":6,"lossless":false,"chromaSubsampling":"Yuv420","stripMetadata":true,"colorProfile":"keep","bitDepth":"auto","preserveFileDate":false,"resize":{"type":"fitWithin","maxWidth":1080,"maxHeight":1080},"resizeAlgorithm":"lanczos","lockAspectRatio":true,"preventUpscale":true},"isBuiltin":true})");
  EXPECT_EQ(json::to_text(presets[4].options),
            R"({"format":"png","quality":100,"speed":4,"lossless":true,"chromaSubsampling":"Yuv420","stripMetadata":false,"colorProfile":"keep","bitDepth":"auto","preserveFileDate":false,"resize":{"type":"none"},"resizeAlgorithm":"lanczos","lockAspectRatio":true,"preventUpscale":true})");
  // Listing must not create the file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(home.settings_file()));
}

TEST(Presets, SavingReplacesByExactNameAndAppends) {
  ConfigHome home;
  // A built-in's name is accepted here, whereas save_macro refuses one.
  EXPECT_EQ(save_preset(preset("Web Optimized", 10)), CommandReply::null());
  EXPECT_EQ(save_preset(preset("Mine", 20)), CommandReply::null());
  EXPECT_EQ(save_preset(preset("mine", 30)), CommandReply::null());
  EXPECT_EQ(save_preset(preset(" Mine", 40)), CommandReply::null());
  EXPECT_EQ(save_preset(preset("Mine", 50)), CommandReply::null());
  // Neither an empty name nor a set built-in flag is refused.
  EXPECT_EQ(save_preset(preset("", 60, true)), CommandReply::null());

  const std::vector<ConversionPreset> presets = listed(get_presets());
  // Six saves leave five presets, because the second "Mine" replaces the first: 8 + 5 = 13. The
  // check is fatal since the iterator arithmetic below needs at least eight elements.
  ASSERT_EQ(presets.size(), 13u);
  EXPECT_EQ(presets[0], builtin_presets()[0]);
  const std::vector<ConversionPreset> saved(presets.begin() + 8, presets.end());
  // Quality 20 is gone and 50 stands after " Mine", so a replaced preset moves to the end. Case
  // and a leading space make names different.
  EXPECT_EQ(saved, (std::vector<ConversionPreset>{preset("Web Optimized", 10), preset("mine", 30),
                                                  preset(" Mine", 40), preset("Mine", 50), preset("", 60, true)}));
  EXPECT_EQ(saved_presets(home), saved);
}

TEST(Presets, DeletingRemovesOnlySavedPresetsOfExactlyThatNameAndAlwaysRewrites) {
  ConfigHome home;
  // Even with nothing to remove the file is written.
  EXPECT_EQ(delete_preset("Nothing"), CommandReply::null());
  EXPECT_TRUE(std::filesystem::exists(home.settings_file()));

  // "Thumbnail" is also a built-in's name; deleting it has to remove the saved copy and leave the
  // built-in listed.
  for (const char* name : {"Thumbnail", "Keep", "keep", "Gone"}) ASSERT_TRUE(save_preset(preset(name)).ok());
  ASSERT_TRUE(save_preset(preset("Flagged", 80, true)).ok());
  EXPECT_EQ(delete_preset("Thumbnail"), CommandReply::null());
  EXPECT_EQ(delete_preset("Gone"), CommandReply::null());
  // The built-in flag on a saved preset does not protect it from deletion.
  EXPECT_EQ(delete_preset("Flagged"), CommandReply::null());
  EXPECT_EQ(delete_preset("KEEP"), CommandReply::null());
  std::vector<std::string> expected = kBuiltinNames;
  expected.push_back("Keep");
  expected.push_back("keep");
  EXPECT_EQ(names_of(listed(get_presets())), expected);
}

TEST(Presets, ConcurrentSavesAllLand) {
  ConfigHome home;
  std::vector<std::thread> threads;
  for (int i = 0; i < 32; ++i) {
    // Each save is a load, a change and a write. If two of them overlapped, the later write would
    // drop the other's preset and a name would be missing below.
    threads.emplace_back([i] { EXPECT_EQ(save_preset(preset("Preset " + std::to_string(i))), CommandReply::null()); });
  }
  for (auto& t : threads) t.join();
  std::vector<std::string> names = names_of(saved_presets(home));
  // Threads finish in no fixed order. Both lists are sorted as text, which puts "Preset 10" before
  // "Preset 2", so the expected names need sorting too.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (int i = 0; i < 32; ++i) expected.push_back("Preset " + std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

TEST(Presets, LoadAndSaveFailuresAreTheirSentencesAndChangeNothing) {
  ConfigHome home;
  // Saved before the fake calls are installed, so there is a file whose bytes can be compared
  // after the failures.
  ASSERT_TRUE(save_preset(preset("Before")).ok());
  const std::string before = test::read_file_text(home.settings_file());
  test::FakeFileCalls calls;
  platform::ScopedFileCalls installed(calls);
  // The replies name the write, so the load before it still succeeds with this failure set.
  calls.open_fails = {EACCES};
  EXPECT_EQ(save_preset(preset("After")), CommandReply::error("Failed to write settings file"));
  EXPECT_EQ(delete_preset("Before"), CommandReply::error("Failed to write settings file"));
  EXPECT_EQ(test::read_file_text(home.settings_file()), before);

  std::filesystem::remove(home.settings_file());
  // A folder in the file's place makes the load fail. Saving then reports the read sentence
  // although opening for writing is still set to fail, because the load comes first.
  std::filesystem::create_directory(home.settings_file());
  EXPECT_EQ(get_presets(), CommandReply::error("Failed to read settings file"));
  EXPECT_EQ(save_preset(preset("After")), CommandReply::error("Failed to read settings file"));
}

}  // namespace
}  // namespace korvane
