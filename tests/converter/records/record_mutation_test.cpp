// Mutated record texts: never a crash; whatever the text path reads, the value path reads
// to the same record; the recovery reader always gives a record.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "json/read.h"
#include "storage/records/app_settings_json.h"
#include "storage/records/settings_recovery.h"
#include "watch/records/ledger_json.h"
#include "watch/records/watch_config_json.h"

namespace korvane::test {
namespace {

// Makes one to three random edits: replace a byte, insert one, or erase one to four. The loop
// stops once the text is empty, because the position is taken modulo its size. The same generator
// state gives the same edits, so a failure can be repeated.
std::string mutate(std::string text, std::mt19937& rng) {
  // JSON punctuation, digits and letters of the literals keep many mutants close to valid, while
  // the last three bytes add a control character and broken UTF-8.
  static const char alphabet[] = "{}[]\",:\\-.e0123456789tfnul \n\x01\xc3\xff";
  const int edits = 1 + static_cast<int>(rng() % 3);
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const std::size_t pos = rng() % text.size();
    // The subtraction leaves out the terminating zero of the array.
    const char c = alphabet[rng() % (sizeof alphabet - 1)];
    switch (rng() % 3) {
      case 0: text[pos] = c; break;
      case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(pos), c); break;
      // Erasing past the end is fine, since erase stops at the last character.
      default: text.erase(pos, 1 + rng() % 4);
    }
  }
  return text;
}

template <class T>
int check_paths_agree(const std::string& seed, int iterations, unsigned seed_value) {
  // Agreement is checked in one direction: a text the text path refuses just needs a message, even
  // if the value path might accept it. The return value counts the mutants that were read.
  std::mt19937 rng(seed_value);
  int read = 0;
  for (int i = 0; i < iterations; ++i) {
    const std::string text = mutate(seed, rng);
    const json::ReadResult<T> from_text = json::from_text<T>(text);
    const json::ReadResult<json::Value> parsed = json::parse(text);
    if (!from_text.ok()) {
      EXPECT_FALSE(from_text.error().message.empty());
      continue;
    }
    ++read;
    EXPECT_TRUE(parsed.ok()) << text;
    if (!parsed.ok()) continue;
    const json::ReadResult<T> from_value = json::from_value<T>(parsed.value());
    EXPECT_TRUE(from_value.ok()) << text;
    if (from_value.ok()) {
      // Records are compared by their written form, so a field that is not written would not be
      // noticed here.
      EXPECT_EQ(json::to_text(from_value.value()), json::to_text(from_text.value())) << text;
    }
  }
  return read;
}

TEST(RecordMutations, SettingsReadersAgreeAndRecoveryNeverFails) {
  AppSettings s;
  s.defaultOutputDir = "/out";
  // Optional members and lists are filled so that the edits can hit their readers as well.
  s.defaultOptions.resize = ResizeMode::fit_within(800, 600);
  s.customPresets.push_back({"p", "d", ConversionOptions{}, true});
  s.customMacros.push_back(Macro{"m", "", ConversionOptions{}, "/o", "_x", false});
  s.windowPosition = WindowPosition{-5, 7};
  s.recentDirectories = {"/a", "/b"};
  const std::string seed = json::to_text(s, json::Layout::Pretty);
  // A count above zero shows that some mutants were readable and the comparison really ran.
  EXPECT_GT(check_paths_agree<AppSettings>(seed, 3000, 7), 0);
  std::mt19937 rng(11);
  for (int i = 0; i < 2000; ++i) {
    const json::ReadResult<json::Value> parsed = json::parse(mutate(seed, rng));
    // The recovered settings are not examined; the call merely has to return for whatever JSON
    // value still parses.
    if (parsed.ok()) (void)recover_app_settings(parsed.value());
  }
}

TEST(RecordMutations, WatchAndLedgerReaders) {
  WatchConfig config;
  config.watchDir = "/in";
  config.outputDir = "/out";
  config.schedule = WatchSchedule::interval(15);
  check_paths_agree<WatchConfig>(json::to_text(config), 3000, 3);
  check_paths_agree<ledger::Line>(R"({"p":"a/b.png","s":1200,"m":1700000000000,"o":"/out/b.avif"})", 2000, 5);
  check_paths_agree<ledger::RunLine>(R"({"run":1700000000000})", 1000, 9);
}

}  // namespace
}  // namespace korvane::test
