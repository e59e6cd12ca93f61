/*
 * Runs a macro on one input file and checks the reply, the output path, the calls made to the
 * shell and the converter state left behind. run_macro goes through the real conversion, while
 * run_macro_with takes the conversion step as an argument so that a test can record, cancel or
 * break it. A run loads the settings, takes the conversion slot, looks up the macro, works out and
 * checks the output path, and only then calls the step. However it ends, the slot must be free
 * again, since the next run is refused otherwise.
 */
#include "storage/macros/run_macro.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "converter/output/fake_file_calls.h"
#include "json/parse.h"
#include "json/read.h"
#include "storage/records/app_settings_json.h"
#include "storage/storage_commands.h"
#include "storage_test_support.h"

namespace korvane {
namespace {

using test::ConfigHome;
using test::HostCall;
using test::RecordingHost;
using test::TempDir;

std::string reply_output_path(const CommandReply& reply) {
  EXPECT_TRUE(reply.ok()) << reply.text();
  const json::Value value = json::parse(reply.text()).value();
  return value.find("outputPath")->as_string();
}

// A pause or cancel request left behind would carry over into the next conversion, so a free slot
// means that all three flags are down.
void expect_slot_free(const ConverterState& state) {
  EXPECT_FALSE(state.converting);
  EXPECT_FALSE(state.cancelRequested);
  EXPECT_FALSE(state.paused);
}

// The format decides the extension of the output, so tests can tell from the path which macro was
// picked.
Macro saved_macro(const std::string& name, const std::string& suffix, std::optional<std::string> folder = {},
                  OutputFormat format = OutputFormat::Avif) {
  Macro m;
  m.name = name;
  m.filenameSuffix = suffix;
  m.outputDir = std::move(folder);
  m.options.format = format;
  return m;
}

// A conversion step that writes nothing: it records the output path and answers a result
// of the given sizes.
struct RecordedConversion {
  std::vector<std::string> outputs;
  std::uint64_t original_size = 1000;
  std::uint64_t new_size = 400;

  // The returned function holds a pointer to this object, which therefore has to outlive the run.
  MacroConversion step() {
    return [this](const std::filesystem::path& input, const std::filesystem::path& output, const ConversionOptions&,
                  OnConflict policy, const CancelCheck&) -> PathOutcome {
      // A macro run never asks to overwrite: a taken name is to be numbered instead.
      EXPECT_EQ(policy, OnConflict::Rename);
      outputs.push_back(output.native());
      ConversionResult result;
      result.inputPath = input.native();
      result.outputPath = output.native();
      result.originalSize = original_size;
      result.newSize = new_size;
      return PathConverted{result, output, std::nullopt, false};
    };
  }
};

// GoogleTest builds a new fixture for each test, so the session totals start from zero and no
// saved macro carries over.
class RunMacroTest : public ::testing::Test {
 protected:
  // Writes the file directly, which allows names that save_macro would trim, refuse or merge with
  // another.
  void store_macros(std::vector<Macro> macros) {
    AppSettings settings;
    settings.customMacros = std::move(macros);
    home_.write_settings_text(json::to_text(settings));
  }

  ConfigHome home_;
  ConverterState state_;
  RecordingHost shell_;
};

TEST_F(RunMacroTest, Web1920WritesAnAvifBesideAJpegAndNumbersATakenName) {
  TempDir pictures;
  const auto input = pictures / "photo.jpg";
  // The input is copied because the output is written beside it.
  std::filesystem::copy_file(test::fixture_path("photo.jpg"), input);

  const CommandReply first = run_macro("Web 1920", input.native(), state_, shell_.host);
  const std::string written = reply_output_path(first);
  EXPECT_EQ(written, (pictures / "photo_web.avif").native());
  // Needs the avifdec tool on the machine. It reads the file independently of the converter and
  // reports the size: 64x48 is below the macro's limit of 1920, and with upscaling prevented it
  // stays as it is.
  const test::ProcessResult info = test::run_process({"avifdec", "--info", written});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Resolution"), std::string::npos);
  EXPECT_NE(info.out.find("64x48"), std::string::npos) << info.out;
  EXPECT_EQ(state_.sessionFilesConverted, 1u);
  EXPECT_EQ(shell_.calls, (std::vector<HostCall>{{"preview " + written, false}}));
  expect_slot_free(state_);

  // Kept to show that the second run leaves the first output untouched.
  const auto first_bytes = test::read_file_bytes(written);
  const CommandReply second = run_macro("Web 1920", input.native(), state_, shell_.host);
  EXPECT_EQ(reply_output_path(second), (pictures / "photo_web-1.avif").native());
  EXPECT_EQ(test::read_file_bytes(written), first_bytes);
  EXPECT_EQ(state_.sessionFilesConverted, 2u);
  // The numbered file comes first because "-" sorts before ".".
  EXPECT_EQ(test::file_names_in(pictures.path()), (std::vector<std::string>{"photo.jpg", "photo_web-1.avif", "photo_web.avif"}));
}

TEST_F(RunMacroTest, CancelledMidConversionLeavesNoFileAndFreesTheSlot) {
  TempDir pictures;
  const auto input = pictures / "photo.jpg";
  std::filesystem::copy_file(test::fixture_path("photo.jpg"), input);
  int checks = 0;
  const MacroConversion cancel_on_second_check = [&](const std::filesystem::path& in, const std::filesystem::path& out,
                                                     const ConversionOptions& options, OnConflict policy,
                                                     const CancelCheck& cancel) {
    // The real conversion runs with a wrapped cancel check. The first check answers as usual, so
    // work has begun by the time the second one raises the flag.
    return convert_to_path(in, out, options, policy, [&] {
      if (++checks == 2) state_.cancelRequested = true;  // what cancel_conversion does
      return cancel();
    });
  };
  EXPECT_EQ(run_macro_with("Web 1920", input.native(), state_, shell_.host, cancel_on_second_check),
            CommandReply::error("Conversion cancelled"));
  EXPECT_GE(checks, 2);
  // Only the input remains, so neither a finished output nor a temporary file is left in the
  // folder.
  EXPECT_EQ(test::file_names_in(pictures.path()), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(state_.sessionFilesConverted, 0u);
  EXPECT_TRUE(shell_.calls.empty());
  expect_slot_free(state_);
}

TEST_F(RunMacroTest, WhileABatchHoldsTheSlotEveryRunIsRefused) {
  std::optional<ConversionSlot> batch = ConversionSlot::take(state_);
  ASSERT_TRUE(batch);
  // Set by hand so that the checks below would notice a refused run clearing flags that belong to
  // the batch.
  state_.paused = true;
  RecordedConversion conversion;
  // The unknown name gets the same reply as the known one, which shows that the slot is tried
  // before the macro is looked up.
  for (const char* name : {"Web 1920", "No such macro"}) {
    EXPECT_EQ(run_macro_with(name, "/Users/a/photo.jpeg", state_, shell_.host, conversion.step()),
              CommandReply::error("A conversion is already in progress"));
  }
  EXPECT_TRUE(conversion.outputs.empty());
  EXPECT_TRUE(state_.converting);
  EXPECT_TRUE(state_.paused);
  // Destroying the slot object is what frees the slot, and it clears the pause as well.
  batch.reset();
  expect_slot_free(state_);
}

TEST_F(RunMacroTest, AnExceptionInTheRunIsRepliedAndTheSlotStillFreed) {
  const MacroConversion breaks = [](const std::filesystem::path&, const std::filesystem::path&,
                                    const ConversionOptions&, OnConflict, const CancelCheck&) -> PathOutcome {
    throw std::runtime_error("the encoder fell over");
  };
  // The text of the exception ends up in the reply, and the exception itself does not leave
  // run_macro_with.
  EXPECT_EQ(run_macro_with("Web 1920", "/Users/a/photo.jpeg", state_, shell_.host, breaks),
            CommandReply::error("The macro stopped unexpectedly: the encoder fell over"));
  expect_slot_free(state_);
  EXPECT_TRUE(shell_.calls.empty());
}

TEST_F(RunMacroTest, LookupOutputNamesAndPathChecks) {
  TempDir pictures;
  // A folder that has the output's name is an error and does not lead to a numbered name.
  std::filesystem::create_directory(pictures / "photo_web.avif");
  const std::string existing_folder_input = (pictures / "photo.jpg").native();
  // An exact name beats an earlier match in other letter case; a saved name in any case
  // beats a built-in's.
  store_macros({saved_macro("lossless png ", "_nocase"), saved_macro("Lossless PNG", "_mine", {}, OutputFormat::Png),
                saved_macro("My Macro", "_my"), saved_macro("thumbnail 400", "_thumb_saved"),
                saved_macro("Blank folder", "_b", std::string(" \t ")),
                saved_macro("Elsewhere", "_e", std::string(" /srv/out/ ")),
                saved_macro("Relative", "_r", std::string("out")), saved_macro("No suffix", "")});
  // Applies to the finished name, suffix and extension included: con.png is refused as "con.avif"
  // with an empty suffix but passes as "con_web.avif". With lpt9.x.avif the part before the last
  // dot is lpt9.x, which is accepted.
  const std::string name_refused = " can't be used as a file name on this system.";
  // Saved macros are tried first, by exact name and then in any letter case with spaces trimmed,
  // and built-ins last by exact name only. So "LOSSLESS PNG" finds the first saved match,
  // "_nocase", "Thumbnail 400" finds the saved "thumbnail 400", and "web 1920" finds nothing.
  struct Case {
    std::string name, input, expected;  // the output path, or the error sentence
    bool converted;
  };
  // The output name is the input name without its last extension, then the suffix, then the
  // format's extension: archive.tar.gz gives archive.tar_web.avif. A leading dot starts no
  // extension, so .png is kept whole. The folder is the macro's own after trimming, or the input's
  // if that is missing or blank. The absolute path check looks at the result, so both a relative
  // input and a relative macro folder can fail it.
  const Case cases[] = {
      {"Web 1920", "/Users/a/photo.jpeg", "/Users/a/photo_web.avif", true},
      {"web 1920", "/Users/a/photo.jpeg", "Macro not found: web 1920", false},
      {"Lossless PNG", "/Users/a/photo.jpeg", "/Users/a/photo_mine.png", true},
      {"LOSSLESS PNG", "/Users/a/photo.jpeg", "/Users/a/photo_nocase.avif", true},
      {" my macro", "/Users/a/photo.jpeg", "/Users/a/photo_my.avif", true},
      {"Thumbnail 400", "/Users/a/photo.jpeg", "/Users/a/photo_thumb_saved.avif", true},
      {"Blank folder", "/Users/a/photo.jpeg", "/Users/a/photo_b.avif", true},
      {"Elsewhere", "/Users/a/photo.jpeg", "/srv/out/photo_e.avif", true},
      {"Web 1920", "/archive.tar.gz", "/archive.tar_web.avif", true},
      {"Web 1920", "/Users/a/.png", "/Users/a/.png_web.avif", true},
      {"Web 1920", "/Users/a/con.png", "/Users/a/con_web.avif", true},
      {"Web 1920", "photo.jpg", "Output path must be absolute: photo_web.avif", false},
      {"Relative", "/Users/a/photo.jpeg", "Output path must be absolute: out/photo_r.avif", false},
      {"Web 1920", existing_folder_input,
       "Output path is a folder, expected a file: " + (pictures / "photo_web.avif").native(), false},
      {"Web 1920", "/Users/a/a:b.jpg", "\"a:b_web.avif\"" + name_refused, false},
      {"No suffix", "/Users/a/con.png", "\"con.avif\"" + name_refused, false},
      {"No suffix", "/Users/a/Com0.png", "\"Com0.avif\"" + name_refused, false},
      {"No suffix", "/Users/a/lpt9.x.png", "/Users/a/lpt9.x.avif", true},
      {"Web 1920", "/", "Input path has no filename: /", false},
      {"Web 1920", "", "Input path has no filename: ", false},
      {"Web 1920", "/Users/..", "Input path has no filename: /Users/..", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " on " + c.input);
    RecordedConversion conversion;
    const CommandReply reply = run_macro_with(c.name, c.input, state_, shell_.host, conversion.step());
    if (c.converted) {
      EXPECT_EQ(reply_output_path(reply), c.expected);
      EXPECT_EQ(conversion.outputs, std::vector<std::string>{c.expected});
    } else {
      EXPECT_EQ(reply, CommandReply::error(c.expected));
      // Each of these errors is found before the conversion step is called.
      EXPECT_TRUE(conversion.outputs.empty());
    }
    // All cases share one state, so a slot left taken would make every later case fail as well.
    expect_slot_free(state_);
  }
}

TEST_F(RunMacroTest, SessionTotalsNeverShrink) {
  RecordedConversion larger;
  larger.original_size = 100;
  larger.new_size = 150;
  ASSERT_TRUE(run_macro_with("Web 1920", "/Users/a/photo.jpeg", state_, shell_.host, larger.step()).ok());
  // The output grew from 100 to 150 bytes. Unsigned subtraction would wrap to a huge number, so
  // such a run adds nothing to the bytes saved but still counts as a file.
  EXPECT_EQ(state_.sessionBytesSaved, 0u);
  EXPECT_EQ(state_.sessionFilesConverted, 1u);
  RecordedConversion smaller;
  smaller.original_size = 150;
  smaller.new_size = 100;
  ASSERT_TRUE(run_macro_with("Web 1920", "/Users/a/photo.jpeg", state_, shell_.host, smaller.step()).ok());
  // 0 from the first run plus 150 - 100 from this one.
  EXPECT_EQ(state_.sessionBytesSaved, 50u);
  EXPECT_EQ(state_.sessionFilesConverted, 2u);
}

TEST_F(RunMacroTest, UnreadableSettingsStopBeforeTheSlotIsTaken) {
  // A folder in the file's place cannot be read as settings; its parent folders are created along
  // with it.
  std::filesystem::create_directories(home_.settings_file());
  test::FakeFileCalls calls;
  platform::ScopedFileCalls installed(calls);
  RecordedConversion conversion;
  EXPECT_EQ(run_macro_with("Web 1920", "/Users/a/photo.jpeg", state_, shell_.host, conversion.step()),
            CommandReply::error("Failed to read settings file"));
  EXPECT_TRUE(conversion.outputs.empty());
  expect_slot_free(state_);
}

}  // namespace
}  // namespace korvane
