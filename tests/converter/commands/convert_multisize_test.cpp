/*
 * Covers the conversion of one picture into several sizes in one call, from the plan for a single
 * size to the summary of the run. The planning tests call their functions alone, without files;
 * the command tests build a request with request_for and size, run it through MultiSizeCall and
 * then inspect its state and recorded events. A size that fails is listed in the summary while the
 * others still convert, whereas a failure before the first size makes the reply an error. The run
 * ends with a conversion-complete event that carries the reply text, or null on an error; an
 * output folder refused up front sends no event.
 */
#include "converter/commands/convert_multisize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/commands/command_test_support.h"
#include "converter/commands/multisize_planning.h"
#include "converter/state/converter_state.h"
#include "platform/recording_emitter.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A side left as nullopt follows from the picture's proportions, and with neither side given the
// picture is not resized. The quality stays unset, so the size takes the quality of the request.
SizeSpec size(std::string name, std::optional<std::uint32_t> width, std::optional<std::uint32_t> height,
              std::string suffix, std::optional<SizeMode> mode = std::nullopt) {
  SizeSpec spec;
  spec.name = std::move(name);
  spec.width = width;
  spec.height = height;
  spec.suffix = std::move(suffix);
  spec.mode = mode;
  return spec;
}

MultiSizeRequest request_for(const fs::path& input, const fs::path& out, std::vector<SizeSpec> sizes) {
  MultiSizeRequest request;
  request.inputPath = input.native();
  request.outputDir = out.native();
  request.options.format = OutputFormat::Webp;
  request.options.quality = 70;
  request.options.resize = ResizeMode::exact(5, 5);  // never used: each size brings its own
  request.sizes = std::move(sizes);
  return request;
}

// State and events live together so that a test can run the command twice on one state; the
// decoded picture and the recorded events carry over to the second run.
struct MultiSizeCall {
  ConverterState state;
  platform::RecordingEmitter events;
  CommandReply run(MultiSizeRequest request) { return convert_multisize(state, events, request); }
};

TEST(MultiSizePlanning, GeometryAndOptionsOfASize) {
  struct Case {
    SizeSpec size;
    ResizeMode resize;
  };
  // The mode counts only when both sides are given: cover then fills 1200 × 630, while fit, or no
  // mode at all, stays within it. With a single side it is ignored, so cover at 800 wide is a
  // plain width resize.
  const std::vector<Case> cases = {
      {size("og", 1200, 630, "-og", SizeMode::Cover), ResizeMode::cover(1200, 630)},
      {size("og", 1200, 630, "-og"), ResizeMode::fit_within(1200, 630)},
      {size("og", 1200, 630, "-og", SizeMode::Fit), ResizeMode::fit_within(1200, 630)},
      {size("wide", 800, std::nullopt, "-w", SizeMode::Cover), ResizeMode::width(800)},
      {size("tall", std::nullopt, 300, "-h", SizeMode::Fit), ResizeMode::height(300)},
      {size("as is", std::nullopt, std::nullopt, "", SizeMode::Cover), ResizeMode::none()},
  };
  for (const Case& c : cases) EXPECT_EQ(size_resize_mode(c.size), c.resize) << c.size.name;

  ConversionOptions base;
  base.quality = 80;
  base.format = OutputFormat::Jpg;
  SizeSpec with_quality = size("q", 100, std::nullopt, "-q");
  // The size's own 35 wins over the base quality of 80, which remains in force for a size without
  // one. The format comes from the base.
  with_quality.quality = 35;
  EXPECT_EQ(size_options(base, with_quality).quality, 35);
  EXPECT_EQ(size_options(base, size("q", 100, std::nullopt, "-q")).quality, 80);
  EXPECT_EQ(size_options(base, with_quality).format, OutputFormat::Jpg);
}

TEST(MultiSizePlanning, SuffixesThatCouldLeaveTheFileName) {
  // Control characters are refused along with those the message lists: tab, DEL and U+0085, the
  // last written as its UTF-8 bytes C2 85.
  for (const std::string suffix : {"/x", "a\\b", "c:d", "*", "?", "\"", "<", ">", "|", "tab\t", "\x7f", "\xc2\x85"}) {
    const auto refused = check_size_suffix(suffix);
    ASSERT_TRUE(refused) << suffix;
    EXPECT_EQ(error_user_text(*refused),
              "Invalid filename suffix " + path_quoted_text(suffix) + R"(: it may not contain / \ : * ? " < > |)");
  }
  // The last suffix holds a letter outside ASCII, so the check must not refuse every byte above
  // 0x7F. An empty suffix is fine too.
  for (const std::string suffix : {"", "-small", "@2x", " (copy)", "-é"})
    EXPECT_FALSE(check_size_suffix(suffix)) << suffix;
  // Spelled out in full, because the loop above builds its expected text with path_quoted_text and
  // would not notice a change in the quoting.
  EXPECT_EQ(error_user_text(*check_size_suffix("a/b")),
            R"(Invalid filename suffix "a/b": it may not contain / \ : * ? " < > |)");
}

TEST(ConvertMultiSize, EverySizeFromOneDecodeWithItsOwnNameAndFolder) {
  test::TempDir dir;
  const fs::path input = test::copy_example("sunset-field.jpg", dir / "sunset.jpg");
  const fs::path out = dir / "out";
  MultiSizeCall call;
  // Each size aims at one naming rule. The slash in the first name becomes an underscore in its
  // folder name, the blank name turns into size-2 after its position counted from 1, the third has
  // a suffix that is refused, and the last repeats the suffix of the second.
  MultiSizeRequest request =
      request_for(input, out,
                  {size("Open Graph / wide", 600, 300, "-og", SizeMode::Cover), size("  ", 300, std::nullopt, "-small"),
                   size("bad", 100, 100, "a/b"), size("thumb", std::nullopt, 64, "-small")});
  // With a folder for each size, the two "-small" files do not collide and neither gets a number.
  request.subfolderPerSize = true;
  const CommandReply reply = call.run(request);
  ASSERT_TRUE(reply.ok()) << reply.text();
  const json::Value summary = test::parse_json(reply.text());

  const fs::path og = out / "Open Graph _ wide" / "sunset-og.webp";
  const fs::path small = out / "size-2" / "sunset-small.webp";
  const fs::path thumb = out / "thumb" / "sunset-small.webp";
  EXPECT_EQ(test::texts_of(test::member(summary, "successful"), "outputPath"),
            (std::vector<std::string>{og.native(), small.native(), thumb.native()}));
  const json::Array& successful = test::member(summary, "successful").as_array();
  ASSERT_EQ(successful.size(), 3u);
  // Cover yields exactly the requested 600 × 300. The other two give one side only, so only that
  // side is checked.
  EXPECT_EQ(test::member(successful[0], "width").as_u64(), 600u);
  EXPECT_EQ(test::member(successful[0], "height").as_u64(), 300u);
  EXPECT_EQ(test::member(successful[1], "width").as_u64(), 300u);
  EXPECT_EQ(test::member(successful[2], "height").as_u64(), 64u);
  // For a failed size "path" holds the name of the size, not a file path, since no output exists.
  EXPECT_EQ(test::texts_of(test::member(summary, "failed"), "path"), std::vector<std::string>{"bad"});
  EXPECT_EQ(test::texts_of(test::member(summary, "failed"), "error"),
            std::vector<std::string>{R"(Invalid filename suffix "a/b": it may not contain / \ : * ? " < > |)"});

  const std::uint64_t new_total = fs::file_size(og) + fs::file_size(small) + fs::file_size(thumb);
  // The input is counted once, although three outputs came from it.
  EXPECT_EQ(test::member(summary, "totalOriginalSize").as_u64(), fs::file_size(input));
  EXPECT_EQ(test::member(summary, "totalNewSize").as_u64(), new_total);
  // The outputs are summed before the comparison, and a sum above the input gives 0 instead of
  // wrapping around: an input of 100 with outputs of 50, 40 and 30 saves nothing.
  EXPECT_EQ(test::member(summary, "totalBytesSaved").as_u64(),
            fs::file_size(input) > new_total ? fs::file_size(input) - new_total : 0);
  // The member is left out altogether, not sent as null.
  EXPECT_FALSE(summary.find("trashed"));
  for (const json::Value& result : successful) {
    EXPECT_GE(test::member(summary, "totalDurationMs").as_u64(), test::member(result, "durationMs").as_u64());
  }
  EXPECT_EQ(call.state.sessionFilesConverted.load(), 3u);

  // One progress report per size, named after it; the batch progress slot stays empty.
  const std::vector<platform::RecordedEvent> progress = test::named(call.events.events(), "conversion-progress");
  // Four reports for three outputs: the size with the refused suffix is reported as well.
  EXPECT_EQ(progress.size(), 4u);
  for (const platform::RecordedEvent& event : progress) {
    EXPECT_EQ(test::member(test::parse_json(event.payload), "bytesSaved").as_u64(), 0u);
  }
  // The closing event carries the very text of the reply, so a listener and the caller read the
  // same summary.
  EXPECT_EQ(call.events.events().back(), (platform::RecordedEvent{"conversion-complete", reply.text()}));
  EXPECT_FALSE(call.state.last_progress().has_value());
  EXPECT_TRUE(test::converter_is_free(call.state));

  // The decoded picture stays for the next command on the same unchanged file.
  const auto decoded = call.state.last_loaded_image();
  ASSERT_NE(decoded, nullptr);
  ASSERT_TRUE(call.run(request_for(input, out, {size("again", 50, std::nullopt, "-again")})).ok());
  // An equal pointer shows that the second run reused the decoded picture, although it asked for
  // other sizes.
  EXPECT_EQ(call.state.last_loaded_image(), decoded);
}

TEST(ConvertMultiSize, RepeatedSuffixesGetNumberedNamesAndStemlessInputsAreOutput) {
  test::TempDir dir;
  // The byte 0xFF cannot occur in UTF-8, so this file name has no usable text stem and the outputs
  // are called "output" instead.
  const fs::path input = test::copy_fixture("photo.png", dir / "photo\xff.png");
  const fs::path out = dir / "out";
  MultiSizeCall call;
  // Both sizes go to one folder with one suffix. The first takes output-s.png, so the second moves
  // on to output-s-1.png.
  MultiSizeRequest request =
      request_for(input, out, {size("one", 32, std::nullopt, "-s"), size("two", 16, std::nullopt, "-s")});
  request.options.format = OutputFormat::Png;
  const CommandReply reply = call.run(request);
  ASSERT_TRUE(reply.ok()) << reply.text();
  EXPECT_EQ(test::texts_of(test::member(test::parse_json(reply.text()), "successful"), "outputPath"),
            (std::vector<std::string>{(out / "output-s.png").native(), (out / "output-s-1.png").native()}));
}

TEST(ConvertMultiSize, NothingConvertedCountsNoOriginalSize) {
  test::TempDir dir;
  const fs::path input = test::copy_fixture("photo.jpg", dir / "photo.jpg");
  const fs::path out = dir / "out";
  fs::create_directories(out);
  // This is the name the third size will ask for: stem "photo", suffix "-kept" and the extension
  // of the format.
  test::write_file_text(out / "photo-kept.webp", "already here");
  MultiSizeCall call;
  // Three ways to produce nothing: a refused suffix, a width above the limit of 16384, and a name
  // that is already taken under Skip. The last is listed as skipped, not failed.
  MultiSizeRequest request = request_for(
      input, out, {size("slash", 10, 10, "/"), size("huge", 20000, std::nullopt, "-h"), size("kept", 10, 10, "-kept")});
  request.onConflict = OnConflict::Skip;
  const CommandReply reply = call.run(request);
  ASSERT_TRUE(reply.ok()) << reply.text();
  const json::Value summary = test::parse_json(reply.text());
  EXPECT_EQ(test::texts_of(test::member(summary, "failed"), "path"), (std::vector<std::string>{"slash", "huge"}));
  EXPECT_EQ(test::texts_of(test::member(summary, "failed"), "error")[1],
            "Invalid resize width: 20000 (must be between 1 and 16384 pixels)");
  EXPECT_EQ(test::texts_of(test::member(summary, "skipped"), "path"), std::vector<std::string>{"kept"});
  // Counting the input here would report its entire size as saved, since the new total is 0.
  EXPECT_EQ(test::member(summary, "totalOriginalSize").as_u64(), 0u);
  EXPECT_EQ(test::member(summary, "totalBytesSaved").as_u64(), 0u);
  EXPECT_EQ(call.state.sessionFilesConverted.load(), 0u);
}

TEST(ConvertMultiSize, EmptySizesStillComplete) {
  test::TempDir dir;
  const fs::path input = test::copy_fixture("photo.jpg", dir / "photo.jpg");
  MultiSizeCall call;
  const CommandReply reply = call.run(request_for(input, dir / "out", {}));
  ASSERT_TRUE(reply.ok()) << reply.text();
  json::Value summary = test::parse_json(reply.text());
  // The duration differs from run to run, so it is set to 0 in the parsed copy before the whole
  // summary is compared. The reply text itself stays untouched for the event check below.
  summary.as_object().insert_or_assign("totalDurationMs", 0);
  EXPECT_EQ(summary,
            test::parse_json(R"({"successful":[],"failed":[],"skipped":[],"totalOriginalSize":0,)"
                             R"("totalNewSize":0,"totalBytesSaved":0,"totalDurationMs":0,"cancelled":false})"));
  // With no sizes there is no progress event, only the closing one.
  EXPECT_EQ(call.events.events(), (std::vector<platform::RecordedEvent>{{"conversion-complete", reply.text()}}));
}

TEST(ConvertMultiSize, RefusalsAndFailuresBeforeAnySize) {
  test::TempDir dir;
  const fs::path input = test::copy_fixture("photo.jpg", dir / "photo.jpg");
  test::write_file_text(dir / "file.txt", "x");
  const std::vector<SizeSpec> sizes = {size("s", 10, 10, "-s")};

  struct Case {
    const char* what;
    MultiSizeRequest request;
    std::string reply;
    bool event;  // "conversion-complete" null
    bool busy = false;
  };
  // The first two are refused on the path alone and send no event. A folder below a file passes
  // that check and fails only when it is created, which counts as a failed run and sends null. A
  // busy converter sends null as well.
  const std::vector<Case> cases = {
      {"a relative output folder", request_for(input, "out", sizes), R"(Output folder must be an absolute path: "out")",
       false},
      {"an output folder that is a file", request_for(input, dir / "file.txt", sizes),
       "Output folder is a file, not a folder: \"" + (dir / "file.txt").native() + "\"", false},
      {"an output folder below a file", request_for(input, dir / "file.txt" / "out", sizes),
       "Failed to create output directory: Not a directory (os error 20)", true},
      {"a missing input", request_for(dir / "missing.jpg", dir / "out", sizes),
       "Failed to read input file: No such file or directory (os error 2)", true},
      {"a busy converter", request_for(input, dir / "busy", sizes), "A conversion is already in progress", true, true},
  };
  for (const Case& c : cases) {
    MultiSizeCall call;
    // Declared after the call, so it is destroyed first and releases its claim while the state
    // still exists.
    const std::optional<ConversionSlot> running =
        c.busy ? ConversionSlot::take(call.state) : std::optional<ConversionSlot>();
    EXPECT_EQ(call.run(c.request), CommandReply::error(c.reply)) << c.what;
    std::vector<platform::RecordedEvent> expected;
    if (c.event) expected.push_back({"conversion-complete", "null"});
    EXPECT_EQ(call.events.events(), expected) << c.what;
    // The claim held by the test must survive the refusal, and in the other cases none may be left
    // behind.
    EXPECT_EQ(call.state.converting.load(), c.busy) << c.what;
  }
  // The busy refusal comes before the output folder is created.
  EXPECT_FALSE(fs::exists(dir / "busy"));
}

}  // namespace
}  // namespace korvane
