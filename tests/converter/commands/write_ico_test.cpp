/*
 * Drives the icon command against real files in a temporary folder and checks its reply, the file
 * it leaves on disk and the state it leaves behind. Some calls go through write_ico, others
 * straight to write_ico_body, which has path checks of its own. Written icons are read back by
 * icon_entries, which walks the binary directory itself and then compares its result with
 * ImageMagick's. Each test keeps one ConverterState for its whole run, so the session counts add
 * up from call to call and the order of the calls matters.
 */
#include "converter/commands/write_ico.h"

#include <filesystem>
#include <numeric>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "converter/commands/command_test_support.h"
#include "converter/commands/converter_state_commands.h"
#include "converter/commands/picture_checks.h"
#include "converter/state/converter_state.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

WriteIcoArgs args_for(const fs::path& input, const fs::path& output, std::vector<std::uint32_t> sizes,
                      std::optional<OnConflict> on_conflict = {}) {
  // Leaving on_conflict empty passes no policy at all; the tests below show that the command then
  // picks a free numbered name, as it does for Rename.
  return WriteIcoArgs{input.native(), output.native(), std::move(sizes), on_conflict};
}

// Checked after successes and refusals alike: a flag left set would make the next conversion be
// refused or start out paused or cancelled.
bool converter_is_free(const ConverterState& state) {
  return !state.converting.load() && !state.cancelRequested.load() && !state.paused.load();
}

// The sizes in an icon file's directory, in order, each entry checked as a PNG of that size.
std::vector<std::uint32_t> icon_entries(const fs::path& file, const fs::path& scratch) {
  const std::vector<std::uint8_t> bytes = test::read_file_bytes(file);
  EXPECT_GE(bytes.size(), 6u);
  // The expectation above only records a failure, and ASSERT macros cannot be used in a function
  // that returns a value, so this return is what keeps the header reads below inside the buffer.
  if (bytes.size() < 6) return {};
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 0);
  EXPECT_EQ(bytes[2] | bytes[3] << 8, 1);  // an icon, not a cursor
  // Numbers in an icon file are little-endian: bytes 3 and 0 give a count of 3.
  const unsigned count = bytes[4] | bytes[5] << 8;
  std::vector<std::uint32_t> sizes;
  for (unsigned i = 0; i < count; ++i) {
    // The directory follows the 6-byte header with 16 bytes for each entry, so the third entry (i
    // = 2) starts at byte 38.
    const std::uint8_t* entry = bytes.data() + 6 + 16 * i;
    // The side is stored in one byte, which cannot hold 256; the format writes 0 for it.
    const std::uint32_t side = entry[0] == 0 ? 256 : entry[0];
    EXPECT_EQ(entry[1] == 0 ? 256u : entry[1], side);
    // The top byte is cast before the shift because a plain byte is promoted to int, where a value
    // of 128 or more shifted by 24 would not fit.
    const std::uint32_t length = entry[8] | entry[9] << 8 | entry[10] << 16 | static_cast<std::uint32_t>(entry[11]) << 24;
    const std::uint32_t offset = entry[12] | entry[13] << 8 | entry[14] << 16 | static_cast<std::uint32_t>(entry[15]) << 24;
    // The sum is taken in 64 bits, since two large 32-bit values could wrap round and appear to
    // lie inside the file.
    EXPECT_LE(std::uint64_t{offset} + length, bytes.size());
    const fs::path png = scratch / ("entry-" + std::to_string(side) + ".png");
    test::write_file_bytes(png, std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + length));
    const test::PictureReport report = test::inspect_picture(png);
    EXPECT_EQ(report.format, "PNG");
    EXPECT_EQ(report.width, side);
    EXPECT_EQ(report.height, side);
    sizes.push_back(side);
  }
  // ImageMagick reads the same entries.
  const test::ProcessResult listed = test::run_process({"/usr/bin/identify-im6.q16", "-format", "%w ", file.native()});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // The format string prints each width followed by a space, so sizes 16, 32 and 48 must come back
  // as "16 32 48 " with the trailing space.
  std::ostringstream expected;
  for (const std::uint32_t side : sizes) expected << side << ' ';
  EXPECT_EQ(listed.out, expected.str());
  return sizes;
}

// The request names 48, 16, 32 and 16 again: the file must hold 16, 32, 48, so sizes are sorted
// and repeats dropped. The test never creates the "web" folder, so the command has to do it.
TEST(WriteIco, WritesOneSquarePngEntryPerSizeSmallestFirst) {
  test::TempDir dir;
  ConverterState state;
  const fs::path input = test::copy_example("sunset-field.jpg", dir / "sunset.jpg");
  const fs::path output = dir / "web" / "favicon.ico";
  const CommandReply reply = write_ico(state, args_for(input, output, {48, 16, 32, 16}));
  ASSERT_TRUE(reply.ok()) << reply.text();
  // The pattern fixes the order of the keys and the lack of spaces between them, which the parsed
  // checks below cannot see. Width and height are those of the largest entry, 48.
  EXPECT_TRUE(std::regex_match(reply.text(), std::regex(R"(\{"inputPath":".*","outputPath":".*","originalSize":\d+,"newSize":\d+,)"
                                                        R"("reductionPercent":[-0-9.e]+,"width":48,"height":48,"durationMs":\d+,"warnings":\[\]\})")))
      << reply.text();
  const json::Value result = test::parse_json(reply.text());
  EXPECT_EQ(test::member(result, "inputPath").as_string(), input.native());
  EXPECT_EQ(test::member(result, "outputPath").as_string(), output.native());
  EXPECT_EQ(test::member(result, "originalSize").as_u64(), fs::file_size(input));
  EXPECT_EQ(test::member(result, "newSize").as_u64(), fs::file_size(output));
  EXPECT_EQ(icon_entries(output, dir.path()), (std::vector<std::uint32_t>{16, 32, 48}));

  EXPECT_TRUE(converter_is_free(state));
  // The second number grows by one for each icon written: 1 here, and 2 after the animated picture
  // below.
  EXPECT_EQ(get_session_stats(state), CommandReply::value("[0,1]"));

  // The largest size, alone, and an animated source: the first frame, with the warning.
  const CommandReply big = write_ico_body(state, args_for(test::fixture_path("pipeline-anim.gif"), dir / "anim.ICO", {256}));
  ASSERT_TRUE(big.ok()) << big.text();
  EXPECT_EQ(test::member(test::parse_json(big.text()), "warnings").as_array().front().as_string(),
            "Animated image: only the first frame was converted");
  // The upper-case extension is accepted and kept in the name. This is also the case that
  // exercises the zero side byte in icon_entries.
  EXPECT_EQ(icon_entries(dir / "anim.ICO", dir.path()), std::vector<std::uint32_t>{256});
  EXPECT_EQ(get_session_stats(state), CommandReply::value("[0,2]"));
}

// Each refusal must give its exact text, leave the converter free, write nothing and leave the
// session counts alone.
TEST(WriteIco, RefusalsReplyTheirTexts) {
  test::TempDir dir;
  ConverterState state;
  const fs::path input = test::copy_fixture("photo.png", dir / "photo.png");
  // The values run from 16 to 48, all different and all in range, so only the limit on the count
  // can refuse them. Repeats would not do, because they are merged before counting, as the forty
  // copies further down show.
  std::vector<std::uint32_t> thirty_three(33);
  std::iota(thirty_three.begin(), thirty_three.end(), 16);
  fs::create_directory(dir / "folder.ico");
  struct Case {
    WriteIcoArgs args;
    std::string text;
  };
  // Some rows also pin the order of the checks. Sizes 16, 300, 8 report 300, the first bad one as
  // given and not the smallest. A missing input combined with a wrong extension reports the
  // missing input, because the picture is loaded before the extension is looked at.
  const Case cases[] = {
      {args_for(input, "favicon.ico", {16}), "Output path must be absolute: \"favicon.ico\""},
      {args_for(input, dir / "folder.ico", {16}), "Output path is a directory, expected a file: \"" + (dir / "folder.ico").native() + "\""},
      {args_for(input, dir / "con.ico", {16}), "Reserved Windows device name: con"},
      {args_for(input, dir / "f.ico", {}), "Choose at least one icon size"},
      {args_for(input, dir / "f.ico", {8}), "Invalid icon size 8: sizes must be between 16 and 256 pixels"},
      {args_for(input, dir / "f.ico", {16, 300, 8}), "Invalid icon size 300: sizes must be between 16 and 256 pixels"},
      {args_for(input, dir / "f.ico", thirty_three), "Too many icon sizes (33); at most 32"},
      {args_for(dir / "missing.png", dir / "f.png", {16}), "Failed to read input file: No such file or directory (os error 2)"},
      {args_for(input, dir / "f.png", {16}), "The icon file name must end in .ico: " + (dir / "f.png").native()},
      {args_for(input, dir / "f", {16}), "The icon file name must end in .ico: " + (dir / "f").native()},
  };
  // All rows share one state, so a refusal that kept the converter busy would show up at once here
  // and spoil the rows after it.
  for (const Case& c : cases) {
    EXPECT_EQ(write_ico(state, c.args), CommandReply::error(c.text)) << c.args.outputPath;
    EXPECT_TRUE(converter_is_free(state));
  }
  // The extension is checked once the picture is loaded: it stays for later commands.
  ASSERT_NE(state.last_loaded_image(), nullptr);
  // The body's own check of a folder, for a folder that appeared after the command's check.
  EXPECT_EQ(write_ico_body(state, args_for(input, dir / "folder.ico", {16})),
            CommandReply::error("Output path resolves to a directory, expected a file: \"" + (dir / "folder.ico").native() + "\""));
  // Forty copies of one size are one size.
  EXPECT_TRUE(write_ico_body(state, args_for(input, dir / "many.ico", std::vector<std::uint32_t>(40, 16))).ok());
  EXPECT_FALSE(fs::exists(dir / "f.ico"));
  EXPECT_FALSE(fs::exists(dir / "f.png"));
  // Only many.ico counts; none of the refusals above added to the total.
  EXPECT_EQ(get_session_stats(state), CommandReply::value("[0,1]"));
}

// Covers what happens when the output name is taken, first by an unrelated file and then by the
// input picture itself.
TEST(WriteIco, ExistingFilesAndTheSourceItself) {
  test::TempDir dir;
  ConverterState state;
  const fs::path input = test::copy_fixture("photo.png", dir / "photo.png");
  const fs::path favicon = dir / "favicon.ico";
  test::write_file_text(favicon, "old icon");

  // With no policy given, the existing file keeps its content and the new icon gets the name with
  // "-1" added before the extension.
  const CommandReply renamed = write_ico_body(state, args_for(input, favicon, {16, 32}));
  ASSERT_TRUE(renamed.ok()) << renamed.text();
  EXPECT_EQ(test::member(test::parse_json(renamed.text()), "outputPath").as_string(), (dir / "favicon-1.ico").native());
  EXPECT_EQ(test::read_file_text(favicon), "old icon");

  EXPECT_EQ(write_ico_body(state, args_for(input, favicon, {16}, OnConflict::Skip)),
            CommandReply::error("Output file already exists: " + favicon.native()));
  EXPECT_EQ(test::read_file_text(favicon), "old icon");

  const CommandReply replaced = write_ico_body(state, args_for(input, favicon, {16}, OnConflict::Overwrite));
  ASSERT_TRUE(replaced.ok()) << replaced.text();
  EXPECT_EQ(test::member(test::parse_json(replaced.text()), "outputPath").as_string(), favicon.native());
  EXPECT_EQ(icon_entries(favicon, dir.path()), std::vector<std::uint32_t>{16});

  // An icon made from an icon file at that file's own name never replaces it.
  const fs::path source = test::copy_fixture("pipeline-icon.ico", dir / "source" / "site.ico");
  const std::vector<std::uint8_t> original = test::read_file_bytes(source);
  for (const auto policy : {OnConflict::Rename, OnConflict::Overwrite, OnConflict::Skip}) {
    // The icon of the previous round has to go first: otherwise Rename would move on to site-2.ico
    // and Skip would refuse. In the first round there is nothing to remove, which fs::remove
    // accepts without an error.
    fs::remove(dir / "source" / "site-1.ico");
    const CommandReply reply = write_ico_body(state, args_for(source, source, {16}, policy));
    ASSERT_TRUE(reply.ok()) << reply.text();
    EXPECT_EQ(test::member(test::parse_json(reply.text()), "outputPath").as_string(), (dir / "source" / "site-1.ico").native());
    EXPECT_EQ(test::read_file_bytes(source), original);
  }
  // Then the policy applies to that numbered name.
  EXPECT_EQ(write_ico_body(state, args_for(source, source, {16}, OnConflict::Skip)),
            CommandReply::error("Output file already exists: " + (dir / "source" / "site-1.ico").native()));
  // site-1.ico is still there from the last round of the loop, so the default policy moves on to
  // the next number.
  EXPECT_EQ(test::member(test::parse_json(write_ico_body(state, args_for(source, source, {16})).text()), "outputPath").as_string(),
            (dir / "source" / "site-2.ico").native());
  EXPECT_TRUE(converter_is_free(state));
}

TEST(WriteIco, RefusedWhileAnotherConversionRuns) {
  test::TempDir dir;
  ConverterState state;
  const fs::path input = test::copy_fixture("photo.png", dir / "photo.png");
  ASSERT_TRUE(try_begin_conversion(state));  // a batch holds the converter
  // Set by hand so that a refused command which resets the flags on its way out would be noticed
  // below.
  state.paused = true;
  EXPECT_EQ(write_ico_body(state, args_for(input, dir / "favicon.ico", {16})),
            CommandReply::error("A conversion is already in progress"));
  // The running conversion's flags are its own.
  EXPECT_TRUE(state.converting.load());
  EXPECT_TRUE(state.paused.load());
  EXPECT_FALSE(fs::exists(dir / "favicon.ico"));
  // The test took the converter itself, so it also has to release it. The refused command added
  // nothing to the counts.
  end_conversion(state);
  EXPECT_EQ(get_session_stats(state), CommandReply::value("[0,0]"));
}

}  // namespace
}  // namespace korvane
