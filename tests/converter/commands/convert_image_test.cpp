/*
 * Runs the single-picture conversion command on real files in a temporary folder and checks the
 * written picture, the reply, the session totals, the paths released for preview and the freeing
 * of the converter. Tests of results and refusals call convert_image_body directly; those about
 * path checks, cancellation and thrown faults go through convert_image, which checks the output
 * path before it reaches the body. args_for builds the arguments and PreviewLog supplies the
 * callback the command calls for a written picture. A test that needs a busy converter holds a
 * ConversionSlot on the state, because the claim lasts as long as that object.
 */
#include "converter/commands/convert_image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "converter/commands/command_test_support.h"
#include "converter/output/name_reservation.h"
#include "converter/state/converter_state.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Keeps every path the command let the page show.
struct PreviewLog {
  // The callback appends under this lock; the tests read the list without it, after the command
  // has returned.
  std::mutex mutex;
  std::vector<fs::path> allowed;
  // The returned callback captures this, so the log must outlive the command it is passed to.
  AllowPreviewFn fn() {
    return [this](const fs::path& path) {
      std::lock_guard lock(mutex);
      allowed.push_back(path);
    };
  }
};

ConversionOptions options_for(OutputFormat format) {
  ConversionOptions options;
  options.format = format;
  options.quality = 80;
  return options;
}

// Without on_conflict the command receives nullopt and falls back to its own default, which is to
// rename.
ConvertImageArgs args_for(const fs::path& input, const fs::path& output, OutputFormat format,
                          std::optional<OnConflict> on_conflict = std::nullopt) {
  return ConvertImageArgs{input.native(), output.native(), options_for(format), on_conflict};
}

TEST(ConvertImage, WritesThePictureAddsToTheTotalsAndLetsThePageShowIt) {
  test::TempDir dir;
  const fs::path input = test::copy_example("sunset-field.jpg", dir / "in" / "sunset.jpg");
  // Nothing in the test creates the "out" folder, so a successful reply also shows that the
  // command makes it.
  const fs::path output = dir / "out" / "sunset.webp";
  ConverterState state;
  PreviewLog previews;

  const CommandReply reply = convert_image_body(state, previews.fn(), args_for(input, output, OutputFormat::Webp));
  ASSERT_TRUE(reply.ok()) << reply.text();
  const json::Value result = test::parse_json(reply.text());
  EXPECT_EQ(test::member(result, "inputPath").as_string(), input.native());
  EXPECT_EQ(test::member(result, "outputPath").as_string(), output.native());
  const std::uint64_t original = test::member(result, "originalSize").as_u64();
  const std::uint64_t written = test::member(result, "newSize").as_u64();
  EXPECT_EQ(original, fs::file_size(input));
  EXPECT_EQ(written, fs::file_size(output));
  // The strict comparison also protects the subtraction further down: both sizes are unsigned, so
  // a larger output would wrap around.
  EXPECT_LT(written, original);
  EXPECT_GT(test::member(result, "width").as_u64(), 0u);
  EXPECT_TRUE(test::member(result, "warnings").is_array());
  // A WebP file is a RIFF container: four bytes of tag, four of length, then "WEBP" at offset 8.
  EXPECT_EQ(test::read_file_text(output).substr(8, 4), "WEBP");

  EXPECT_EQ(state.sessionBytesSaved.load(), original - written);
  EXPECT_EQ(state.sessionFilesConverted.load(), 1u);
  // Comparing the whole list rules out a second call and a release of the input path.
  EXPECT_EQ(previews.allowed, std::vector<fs::path>{output});
  EXPECT_TRUE(test::converter_is_free(state));
  // convert_image leaves the batch progress alone and keeps the decoded picture.
  EXPECT_FALSE(state.last_progress().has_value());
  EXPECT_NE(state.last_loaded_image(), nullptr);
}

TEST(ConvertImage, ALargerOutputCountsAFileButNoSavedBytes) {
  test::TempDir dir;
  const fs::path input = test::copy_fixture("photo.jpg", dir / "photo.jpg");
  ConverterState state;
  // Starting at 100 instead of 0 exposes both a total that is reset and one that has a negative
  // saving added to it.
  state.sessionBytesSaved = 100;
  const CommandReply reply = convert_image_body(state, {}, args_for(input, dir / "photo.png", OutputFormat::Png));
  ASSERT_TRUE(reply.ok()) << reply.text();
  // This is the premise of the test, so it is asserted: if the PNG were smaller than the JPEG, the
  // saved bytes would rightly change.
  ASSERT_GT(fs::file_size(dir / "photo.png"), fs::file_size(input));
  EXPECT_EQ(state.sessionBytesSaved.load(), 100u);
  EXPECT_EQ(state.sessionFilesConverted.load(), 1u);
}

TEST(ConvertImage, TakenNamesAndTheSourceItself) {
  test::TempDir dir;
  const fs::path input = test::copy_fixture("photo.png", dir / "photo.png");
  const std::string original_bytes = test::read_file_text(input);
  const fs::path taken = dir / "taken.jpg";
  test::write_file_text(taken, "not mine");

  struct Case {
    const char* what;
    fs::path output;
    std::optional<OnConflict> on_conflict;
    std::optional<fs::path> written;  // none: refused with the skip text
  };
  // The cases depend on their order, as they share one folder. The first leaves taken-1.jpg, which
  // pushes the second to taken-2.jpg and gives the skip case its existing file; photo-1.png from
  // the fifth makes photo-2.png the next free name. Overwrite replaces a foreign file, but when
  // the output is the source itself it acts as a rename.
  const std::vector<Case> cases = {
      {"rename by default", taken, std::nullopt, dir / "taken-1.jpg"},
      {"rename", taken, OnConflict::Rename, dir / "taken-2.jpg"},
      {"overwrite", taken, OnConflict::Overwrite, taken},
      {"skip", dir / "taken-1.jpg", OnConflict::Skip, std::nullopt},
      {"the source under overwrite", input, OnConflict::Overwrite, dir / "photo-1.png"},
      {"the source under rename", input, std::nullopt, dir / "photo-2.png"},
  };
  for (const Case& c : cases) {
    // A fresh state for each case keeps the expected file count at 1 or 0 instead of a running
    // sum.
    ConverterState state;
    PreviewLog previews;
    // The format follows the extension, so the requested name and the written content agree.
    const OutputFormat format = c.output.extension() == ".png" ? OutputFormat::Png : OutputFormat::Jpg;
    const CommandReply reply =
        convert_image_body(state, previews.fn(), args_for(input, c.output, format, c.on_conflict));
    if (c.written) {
      ASSERT_TRUE(reply.ok()) << c.what << ": " << reply.text();
      EXPECT_EQ(test::member(test::parse_json(reply.text()), "outputPath").as_string(), c.written->native()) << c.what;
      EXPECT_EQ(previews.allowed, std::vector<fs::path>{*c.written}) << c.what;
      EXPECT_EQ(state.sessionFilesConverted.load(), 1u) << c.what;
    } else {
      EXPECT_EQ(reply, CommandReply::error("Output file already exists: " + c.output.native())) << c.what;
      EXPECT_TRUE(previews.allowed.empty()) << c.what;
      EXPECT_EQ(state.sessionFilesConverted.load(), 0u) << c.what;
    }
    EXPECT_TRUE(test::converter_is_free(state)) << c.what;
  }
  // Two cases named the source as their output, one of them with overwrite, and its bytes must
  // still be the same.
  EXPECT_EQ(test::read_file_text(input), original_bytes);
  EXPECT_NE(test::read_file_text(taken), "not mine");
}

TEST(ConvertImage, FailuresReplyTheirTextAndChangeNothing) {
  test::TempDir dir;
  const fs::path input = test::copy_fixture("photo.jpg", dir / "photo.jpg");
  const fs::path broken = dir / "broken.png";
  test::write_file_text(broken, "not a picture at all");
  // The folder carries the extension of the chosen format, so its being a directory is the only
  // ground for refusing it.
  fs::create_directory(dir / "folder.png");

  struct Case {
    const char* what;
    ConvertImageArgs args;
    // Only the beginning is compared, because system and decoder messages may go on with details
    // such as an error number.
    std::string starts_with;
  };
  ConvertImageArgs bad_resize = args_for(input, dir / "out.png", OutputFormat::Png);
  bad_resize.options.resize = ResizeMode::width(0);
  const std::vector<Case> cases = {
      {"a missing input", args_for(dir / "missing.jpg", dir / "out.png", OutputFormat::Png),
       "Failed to read input file: No such file or directory"},
      {"an undecodable input", args_for(broken, dir / "out.png", OutputFormat::Png),
       "Failed to decode image: Format error decoding Png"},
      {"an output folder", args_for(input, dir / "folder.png", OutputFormat::Png),
       "Output path resolves to a directory, expected a file: \"" + (dir / "folder.png").native() + "\""},
      {"resize values", bad_resize, "Invalid resize width: 0 (must be between 1 and 16384 pixels)"},
  };
  for (const Case& c : cases) {
    ConverterState state;
    PreviewLog previews;
    const CommandReply reply = convert_image_body(state, previews.fn(), c.args);
    EXPECT_FALSE(reply.ok()) << c.what;
    EXPECT_TRUE(reply.text().starts_with(c.starts_with)) << c.what << ": " << reply.text();
    EXPECT_TRUE(previews.allowed.empty()) << c.what;
    EXPECT_EQ(state.sessionFilesConverted.load(), 0u) << c.what;
    EXPECT_EQ(state.sessionBytesSaved.load(), 0u) << c.what;
    EXPECT_TRUE(test::converter_is_free(state)) << c.what;
  }
  // Three of the four cases name out.png as output, so one check after the loop covers them all.
  EXPECT_FALSE(fs::exists(dir / "out.png"));
}

TEST(ConvertImage, ABusyConverterIsRefusedAndKeepsItsFlags) {
  test::TempDir dir;
  const fs::path input = test::copy_fixture("photo.jpg", dir / "photo.jpg");
  ConverterState state;
  std::optional<ConversionSlot> running = ConversionSlot::take(state);
  ASSERT_TRUE(running);
  // Both flags are set while the slot is held, so they belong to the running conversion. A refused
  // command that reset them would resume or revive somebody else's work.
  request_pause(state);
  request_cancel(state);

  const CommandReply reply = convert_image_body(state, {}, args_for(input, dir / "out.png", OutputFormat::Png));
  EXPECT_EQ(reply, CommandReply::error("A conversion is already in progress"));
  EXPECT_TRUE(state.converting.load());
  EXPECT_TRUE(state.cancelRequested.load());
  EXPECT_TRUE(state.paused.load());
  EXPECT_FALSE(fs::exists(dir / "out.png"));
  // Emptying the optional destroys the slot, and that releases the claim.
  running.reset();
  EXPECT_TRUE(test::converter_is_free(state));
}

TEST(ConvertImage, ACancelAfterTheClaimStopsTheConversion) {
  test::TempDir dir;
  const fs::path input = test::copy_example("sunset-field.jpg", dir / "sunset.jpg");
  const fs::path output = dir / "sunset.avif";
  ConverterState state;
  std::optional<CommandReply> reply;
  // Declared outside the block so that the join comes after the registry lock is released. Joining
  // inside it would deadlock: the command waits for the registry while the test waits for the
  // command.
  std::thread command;
  {
    // The body cannot reserve its output name while the registry is held, so the cancel
    // lands after the claim and before anything is written.
    NameRegistryLock registry = lock_name_registry();
    // The thread may start late, so the test polls the converting flag before it cancels; a cancel
    // sent before the claim would find nothing to stop.
    command = std::thread([&] { reply = convert_image(state, {}, args_for(input, output, OutputFormat::Avif)); });
    while (!state.converting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(request_cancel(state));
  }
  command.join();
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, CommandReply::error("Conversion cancelled"));
  EXPECT_FALSE(fs::exists(output));
  EXPECT_TRUE(test::converter_is_free(state));
  EXPECT_EQ(state.sessionFilesConverted.load(), 0u);
}

TEST(ConvertImage, TheOutputPathIsCheckedBeforeTheConverter) {
  test::TempDir dir;
  fs::create_directory(dir / "folder");
  // A busy converter: a refusal naming the path shows the check ran first.
  ConverterState state;
  std::optional<ConversionSlot> running = ConversionSlot::take(state);
  // The input does not exist either, so a command that read the input before checking the output
  // path would give a different reply.
  const fs::path missing = dir / "missing.jpg";
  struct Case {
    std::string output;
    std::string reply;
  };
  // The last name is refused for its stem: con.png counts as the device name con whatever its
  // extension.
  const std::vector<Case> cases = {
      {"out.png", R"(Output path must be absolute: "out.png")"},
      {(dir / "folder").native(), "Output path is a directory, expected a file: \"" + (dir / "folder").native() + "\""},
      {(dir / "new" / "con.png").native(), "Reserved Windows device name: con"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert_image(state, {}, args_for(missing, c.output, OutputFormat::Png)), CommandReply::error(c.reply))
        << c.output;
  }
  EXPECT_TRUE(state.converting.load());
  // The refused con.png lies in this folder, so its absence shows that the path check creates
  // nothing.
  EXPECT_FALSE(fs::exists(dir / "new"));
  // An acceptable path reaches the body, which finds the converter busy.
  EXPECT_EQ(convert_image(state, {}, args_for(missing, dir / "out.png", OutputFormat::Png)),
            CommandReply::error("A conversion is already in progress"));
}

TEST(ConvertImage, AFaultInTheBodyRepliesTheInternalErrorAndFreesTheConverter) {
  test::TempDir dir;
  const fs::path input = test::copy_fixture("photo.jpg", dir / "photo.jpg");
  ConverterState state;
  // The exception escapes from a callback supplied by the caller. convert_image turns it into an
  // error reply with the exception's text in parentheses instead of letting it through.
  const AllowPreviewFn faulty = [](const fs::path&) { throw std::runtime_error("asset scope poisoned"); };
  EXPECT_EQ(convert_image(state, faulty, args_for(input, dir / "out.png", OutputFormat::Png)),
            CommandReply::error("Internal error: background task failed (asset scope poisoned)"));
  // The claim has to be released while the exception unwinds too, or each later conversion would
  // be refused as busy.
  EXPECT_TRUE(test::converter_is_free(state));
  // The converter takes the next conversion at once.
  EXPECT_TRUE(convert_image(state, {}, args_for(input, dir / "again.png", OutputFormat::Png)).ok());
}

}  // namespace
}  // namespace korvane
