/*
 * Drives the convert command from typed arguments through to its exit code, console text and files
 * on disk, with a fake doing the conversions. Each test has its own temporary folder, fake and
 * console; run() parses the arguments and hands them to run_convert. The expected exit codes are 0
 * when all jobs convert, 1 when a job fails or no pictures are found, and 2 for a usage error.
 * Recorded calls pile up over several run() calls in one test, so tests clear them or count from
 * the end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "cli/cli_args.h"
#include "cli/convert_driver.h"
#include "cli/report_lines.h"
#include "cli_test_support.h"
#include "support/test_support.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;
using korvane::test::read_file_text;
using korvane::test::TempDir;
using test::FakeConverter;
using test::make_folder;
using test::ScopedCurrentDir;
using test::write_sized_file;

constexpr const char* kArrow = " \u2192 ";
// Ends the text of the usage errors, those with exit code 2. Warnings and the error about finding
// no images come without it.
constexpr const char* kHint = "For the full syntax run: korvane-cli convert --help\n";

// Runs `convert` with the arguments as typed, in the test's folder.
class ConvertDriver : public ::testing::Test {
 protected:
  ConvertDriver() : cwd_(dir_.path()) {}

  std::uint8_t run(const std::vector<std::string>& typed) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), typed.begin(), typed.end());
    CliParse parsed = parse_cli("korvane-cli", args);
    // ASSERT_TRUE can't be used in a function that returns a value. After a failed parse the
    // std::get<Cli> below throws, which ends the test. The ParserOutcome is read only when the
    // check fails, as the message is not evaluated otherwise.
    EXPECT_TRUE(std::holds_alternative<Cli>(parsed)) << std::get<ParserOutcome>(parsed).text.plain();
    const auto& convert = std::get<ConvertArgs>(std::get<Cli>(parsed).command);
    const CliServices services = fake_.services();
    return run_convert(convert, services, console_);
  }

  // The two lines of a converted job; the fake always writes 600 bytes in 7 ms at 640x480.
  static std::string converted(const std::string& prefix, const std::string& source, const std::string& output,
                               std::uint64_t source_size) {
    // The literal 600.00 B, 7 ms and 640×480 must match what FakeConverter reports. The other size
    // texts come from the formatting functions themselves, so their wording is pinned only by the
    // literal totals in the tests with several jobs.
    return fmt::format("{}{}{}{}\n  {} \u2192 600.00 B  ({}, 7 ms)  640\u00d7480\n", prefix, source, kArrow, output,
                       format_byte_size(source_size), format_size_change(source_size, 600));
  }

  // Declaration order matters: cwd_ is built from dir_, and it is destroyed first, so the process
  // has left the temporary folder by the time dir_ goes away.
  TempDir dir_;
  ScopedCurrentDir cwd_;
  FakeConverter fake_;
  MemoryConsole console_;
};

TEST_F(ConvertDriver, TwoPathFormTakesTheFormatFromTheExtension) {
  write_sized_file("a.png", 1000);
  EXPECT_EQ(run({"a.png", "b.webp"}), 0);
  EXPECT_EQ(console_.out_text, converted("", "a.png", "b.webp", 1000));
  EXPECT_EQ(console_.err_text, "");
  ASSERT_EQ(fake_.calls.size(), 1u);
  EXPECT_EQ(fake_.calls[0].options.format, OutputFormat::Webp);
  // Rename is the policy whenever --overwrite is absent, even if the target is free as it is here.
  EXPECT_EQ(fake_.calls[0].policy, OnConflict::Rename);
  EXPECT_EQ(read_file_text("b.webp").size(), 600u);
}

TEST_F(ConvertDriver, TwoPathFormComparesTheExtensionInLowerCase) {
  write_sized_file("a.png", 1000);
  EXPECT_EQ(run({"a.png", "b.JPEG"}), 0);
  // at() throws if no conversion was requested, so the test fails instead of reading past an empty
  // vector.
  EXPECT_EQ(fake_.calls.at(0).options.format, OutputFormat::Jpg);
}

TEST_F(ConvertDriver, TwoPathFormRefusesAnOutputWithoutKnownExtension) {
  struct Case {
    std::string output;
    std::string shown;
  };
  for (const Case& c : {Case{"b", "<none>"}, Case{"b.", "<none>"}, Case{".webp", "<none>"}, Case{"b.TIFF", "tiff"},
                        Case{"b.\xff", "<none>"}}) {
    console_ = MemoryConsole();
    EXPECT_EQ(run({"a.png", c.output}), 2);
    EXPECT_EQ(console_.err_text, "error: Cannot infer output format from extension '" + c.shown +
                                     "'. Use --format avif|webp|png|jpg.\n" + kHint);
    EXPECT_EQ(console_.out_text, "");
  }
  EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(ConvertDriver, TwoPathFormWarnsWhenTheFormatContradictsTheExtension) {
  write_sized_file("a.png", 1000);
  EXPECT_EQ(run({"a.png", "b.tiff", "--format", "png"}), 0);
  EXPECT_EQ(console_.err_text,
            "warning: 'b.tiff' will contain PNG data although its extension says otherwise (--format png was given). "
            "Programs that go by the extension may not open it.\n");
  EXPECT_EQ(fake_.calls.at(0).options.format, OutputFormat::Png);
  EXPECT_EQ(console_.both, console_.err_text + console_.out_text) << "the warning comes before the first job";
}

// Three things together cause the refusal: the second path exists, its extension disagrees with
// --format, and --overwrite is absent. With --overwrite the same arguments go ahead and only the
// warning about the extension remains. In the b.tiff test the output does not exist yet, so a
// warning is enough there.
TEST_F(ConvertDriver, TwoPathFormRefusesToTurnAnExistingPictureIntoAnotherFormat) {
  write_sized_file("a.png", 1000);
  write_sized_file("b.png", 50);
  EXPECT_EQ(run({"a.png", "b.png", "--format", "webp"}), 2);
  EXPECT_EQ(console_.err_text,
            "error: Two paths without --out-dir mean <input> <output>, but 'b.png' already exists and is not a webp "
            "file. If both paths are images to convert, add --out-dir <DIR>.\n" +
                std::string(kHint));
  EXPECT_TRUE(fake_.calls.empty());

  console_ = MemoryConsole();
  EXPECT_EQ(run({"a.png", "b.png", "--format", "webp", "--overwrite"}), 0);
  EXPECT_EQ(console_.err_text,
            "warning: 'b.png' will contain WEBP data although its extension says otherwise (--format webp was "
            "given). Programs that go by the extension may not open it.\n");
  ASSERT_EQ(fake_.calls.size(), 1u);
  EXPECT_EQ(fake_.calls[0].policy, OnConflict::Overwrite);
  EXPECT_EQ(console_.out_text, converted("", "a.png", "b.png", 1000)) << "replaced in place, no note";
}

TEST_F(ConvertDriver, TwoPathFormOutputFolderIsAUsageError) {
  make_folder("outdir");
  EXPECT_EQ(run({"a.png", "outdir"}), 2);
  EXPECT_EQ(console_.err_text,
            "error: 'outdir' is a folder. To write into a folder use: --out-dir \"outdir\" --format <FORMAT>\n" +
                std::string(kHint));
}

// A folder as the first path rules out the two-path form, so the format is not taken from out.png.
// The missing format is reported first, and the missing output folder only once a format is given.
TEST_F(ConvertDriver, AFolderAndAFileAreNotTheTwoPathForm) {
  make_folder("pics");
  EXPECT_EQ(run({"pics", "out.png"}), 2);
  EXPECT_EQ(console_.err_text,
            "error: Say which format to write with --format avif|webp|png|jpg. (The format is only taken from a file "
            "name in the two-path form: convert <input> <output>.)\n" +
                std::string(kHint));
  console_ = MemoryConsole();
  EXPECT_EQ(run({"pics", "out.png", "--format", "png"}), 2);
  EXPECT_EQ(console_.err_text,
            "error: 'pics' is a folder. Say where its results should go with --out-dir <DIR>.\n" + std::string(kHint));
}

// A sub-folder of the input is a valid output as long as the scan stays at the top level. With
// --recursive the scan would reach pics/small/a.webp, which the first run wrote, so the run is
// refused.
TEST_F(ConvertDriver, OutputFolderInsideTheInputFolder) {
  make_folder("pics");
  write_sized_file("pics/a.png", 100);
  EXPECT_EQ(run({"pics", "-f", "webp", "--out-dir", "pics/small"}), 0) << "allowed without --recursive";
  EXPECT_TRUE(fs::exists("pics/small/a.webp"));

  const std::string inside = "error: The output folder can't be the input folder or inside it: ";
  console_ = MemoryConsole();
  EXPECT_EQ(run({"pics", "-f", "webp", "--out-dir", "pics/small", "--recursive"}), 2);
  EXPECT_EQ(console_.err_text, inside + "pics/small\n" + kHint);
  // The input folder itself is refused with and without -r. The three spellings show that a
  // leading ./, a trailing slash and letter case do not hide the match, and that the message
  // repeats the path as typed.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"-r"}}) {
    for (const char* out : {"pics", "./PICS/", "Pics"}) {
      console_ = MemoryConsole();
      std::vector<std::string> args = {"pics", "-f", "webp", "--out-dir", out};
      args.insert(args.end(), extra.begin(), extra.end());
      EXPECT_EQ(run(args), 2) << out;
      EXPECT_EQ(console_.err_text, inside + out + "\n" + kHint);
    }
  }
}

// The arguments are valid, so the exit code is 1 and no syntax hint follows. Of the two files,
// notes.txt is not a picture and deep.png lies in a sub-folder that is not searched without
// --recursive.
TEST_F(ConvertDriver, AFolderWithoutPicturesIsNotAUsageError) {
  make_folder("pics/sub");
  write_sized_file("pics/notes.txt", 5);
  write_sized_file("pics/sub/deep.png", 5);
  EXPECT_EQ(run({"pics", "-f", "png", "-o", "out"}), 1);
  EXPECT_EQ(console_.err_text,
            "error: No images found to convert (looked for PNG, JPEG, WebP, GIF, BMP, TIFF, ICO, AVIF, HEIC/HEIF). "
            "Use --recursive to include sub-folders.\n");
  EXPECT_FALSE(fs::exists("out")) << "the output folder is created only as pictures are written";
}

// A link to a file is converted under the link's own name, but a link to a folder is not entered:
// following pics/c would add far.jpg as a fifth job and create out/c.
TEST_F(ConvertDriver, RecursiveFolderRepeatsItsStructureUnderTheOutputFolder) {
  make_folder("pics/a");
  make_folder("elsewhere");
  write_sized_file("pics/b.png", 100);
  write_sized_file("pics/A.png", 100);
  write_sized_file("pics/a/x.gif", 100);
  write_sized_file("elsewhere/far.jpg", 100);
  fs::create_symlink(fs::absolute("elsewhere/far.jpg"), "pics/link.jpg");
  fs::create_directory_symlink(fs::absolute("elsewhere"), "pics/c");
  EXPECT_EQ(run({"pics", "-r", "-f", "webp", "-o", "out"}), 0);
  // The file from sub-folder a comes between those of its parent, so files are not listed ahead of
  // folders. The totals use units of 1024: 4 × 100 = 400 bytes in, 4 × 600 = 2400 bytes out, which
  // is 2.34 KB and 500% larger.
  EXPECT_EQ(console_.out_text, converted("[1/4] ", "pics/A.png", "out/A.webp", 100) +
                                   converted("[2/4] ", "pics/a/x.gif", "out/a/x.webp", 100) +
                                   converted("[3/4] ", "pics/b.png", "out/b.webp", 100) +
                                   converted("[4/4] ", "pics/link.jpg", "out/link.webp", 100) +
                                   "\nConverted 4 of 4 files.\nTotal: 400.00 B \u2192 2.34 KB (500.0% larger).\n");
  EXPECT_TRUE(fs::exists("out/a/x.webp"));
  EXPECT_FALSE(fs::exists("out/c"));
}

// Only the last extension is replaced, so holiday.photo.JPG keeps "holiday.photo". The name
// .hidden counts as a stem without extension and gets .webp added. The missing file still reaches
// the converter, which shows its planned target and makes the exit code 1.
TEST_F(ConvertDriver, FilesGoNextToTheirSourceOrIntoTheOutputFolder) {
  make_folder("sub");
  write_sized_file("sub/holiday.photo.JPG", 100);
  write_sized_file(".hidden", 100);
  EXPECT_EQ(run({"sub/holiday.photo.JPG", ".hidden", "missing", "-f", "webp"}), 1);
  ASSERT_EQ(fake_.calls.size(), 3u);
  EXPECT_EQ(fake_.calls[0].target, fs::path("sub/holiday.photo.webp"));
  EXPECT_EQ(fake_.calls[1].target, fs::path(".hidden.webp"));
  EXPECT_EQ(fake_.calls[2].target, fs::path("missing.webp"));

  // Cleared so that the indexes below start at the second run's first job.
  fake_.calls.clear();
  EXPECT_EQ(run({"sub/holiday.photo.JPG", "nothing/..", "-f", "avif", "-o", "dest"}), 1);
  EXPECT_EQ(fake_.calls.at(0).target, fs::path("dest/holiday.photo.avif"));
  EXPECT_EQ(fake_.calls.at(1).target, fs::path("dest/output.avif")) << "a path without a file name";
}

TEST_F(ConvertDriver, AMissingFileFailsWithoutEndingTheRun) {
  EXPECT_EQ(run({"missing.png", "--format", "png"}), 1);
  EXPECT_EQ(console_.err_text, "FAILED missing.png: File not found: missing.png\n");
  EXPECT_EQ(console_.out_text, "") << "one job: no summary";
}

// Each failure appears twice: on the error stream as it happens, and in the summary on standard
// output. The Total line is left out when nothing was converted.
TEST_F(ConvertDriver, AllJobsFailing) {
  EXPECT_EQ(run({"x.png", "y.png", "-f", "jpg", "-o", "out"}), 1);
  EXPECT_EQ(console_.err_text,
            "[1/2] FAILED x.png: File not found: x.png\n[2/2] FAILED y.png: File not found: y.png\n");
  EXPECT_EQ(console_.out_text,
            "\nConverted 0 of 2 files; 2 failed:\n  x.png: File not found: x.png\n  y.png: File not found: y.png\n");
}

TEST_F(ConvertDriver, SomeJobsFailing) {
  write_sized_file("a.png", 1000);
  write_sized_file("c.png", 3000);
  EXPECT_EQ(run({"a.png", "b.png", "c.png", "-f", "webp"}), 1);
  EXPECT_EQ(console_.err_text, "[2/3] FAILED b.png: File not found: b.png\n");
  // Only converted jobs enter the total: 1000 + 3000 = 4000 bytes is 3.91 KB and 2 × 600 = 1200
  // bytes is 1.17 KB, 70% smaller. The failed job keeps its place in the numbering, so c.png is
  // still [3/3].
  EXPECT_EQ(console_.out_text, converted("[1/3] ", "a.png", "a.webp", 1000) +
                                   converted("[3/3] ", "c.png", "c.webp", 3000) +
                                   "\nConverted 2 of 3 files; 1 failed:\n  b.png: File not found: b.png\n"
                                   "Total: 3.91 KB \u2192 1.17 KB (70.0% smaller).\n");
  // On a terminal the lines of both streams appear in the order they were produced.
  EXPECT_LT(console_.both.find("[1/3] a.png"), console_.both.find("[2/3] FAILED"));
  EXPECT_LT(console_.both.find("[2/3] FAILED"), console_.both.find("[3/3] c.png"));
}

TEST_F(ConvertDriver, ItsOwnSourceIsNeverReplaced) {
  write_sized_file("a.png", 1000);
  for (const bool overwrite : {false, true}) {
    console_ = MemoryConsole();
    std::vector<std::string> args = {"a.png", "--format", "png"};
    if (overwrite) args.push_back("--overwrite");
    EXPECT_EQ(run(args), 0);
    // The first pass leaves a-1.png behind, so the second finds that name taken and moves on to
    // a-2.png.
    const std::string written = overwrite ? "a-2.png" : "a-1.png";
    EXPECT_EQ(console_.out_text,
              converted("", "a.png", written, 1000) +
                  "  note: the result would have replaced its own source, so it was written as " + written +
                  " instead.\n");
    // The driver itself must ask for Rename even with --overwrite. Checking the output alone would
    // not show this, because the fake also refuses to replace a source.
    EXPECT_EQ(fake_.calls.back().policy, OnConflict::Rename);
  }
  EXPECT_EQ(read_file_text("a.png").size(), 1000u);
}

// Both sources map to out/a.webp. Under --overwrite the second job would destroy the first one's
// result, so the driver has to request Rename for it in both passes.
TEST_F(ConvertDriver, AnOutputWrittenEarlierInTheRunIsKept) {
  write_sized_file("a.png", 1000);
  write_sized_file("a.jpg", 1000);
  for (const bool overwrite : {false, true}) {
    console_ = MemoryConsole();
    // Without this the second pass would find the first pass's files and the expected names would
    // shift.
    fs::remove_all("out");
    fake_.calls.clear();
    std::vector<std::string> args = {"a.png", "a.jpg", "-f", "webp", "-o", "out"};
    if (overwrite) args.push_back("--overwrite");
    EXPECT_EQ(run(args), 0);
    EXPECT_EQ(console_.out_text,
              converted("[1/2] ", "a.png", "out/a.webp", 1000) + converted("[2/2] ", "a.jpg", "out/a-1.webp", 1000) +
                  "  note: out/a.webp already exists and was kept; the result was written as out/a-1.webp. Use "
                  "--overwrite to replace existing files.\n"
                  "\nConverted 2 of 2 files.\nTotal: 1.95 KB \u2192 1.17 KB (40.0% smaller).\n");
    EXPECT_EQ(fake_.calls.at(1).policy, OnConflict::Rename);
  }
}

// The output planned for x.png is x.webp, itself an input of the run, so it must survive
// --overwrite. The x-1.webp name is already used by the first job, hence x-2.webp. z.bmp has no
// such clash and shows that the policy is chosen per job: it keeps Overwrite when asked for.
TEST_F(ConvertDriver, AnOutputThatIsAlsoASourceIsNeverReplaced) {
  write_sized_file("x.webp", 1000);
  write_sized_file("x.png", 1000);
  write_sized_file("z.bmp", 1000);
  for (const bool overwrite : {false, true}) {
    console_ = MemoryConsole();
    fs::remove("x-1.webp");
    fs::remove("x-2.webp");
    fs::remove("z.webp");
    std::vector<std::string> args = {"x.webp", "x.png", "z.bmp", "-f", "webp"};
    if (overwrite) args.push_back("--overwrite");
    EXPECT_EQ(run(args), 0);
    EXPECT_EQ(console_.out_text,
              converted("[1/3] ", "x.webp", "x-1.webp", 1000) +
                  "  note: the result would have replaced its own source, so it was written as x-1.webp instead.\n" +
                  converted("[2/3] ", "x.png", "x-2.webp", 1000) +
                  "  note: the result would have replaced x.webp, which this run also converts, so it was written as "
                  "x-2.webp instead.\n" +
                  converted("[3/3] ", "z.bmp", "z.webp", 1000) +
                  "\nConverted 3 of 3 files.\nTotal: 2.93 KB \u2192 1.76 KB (40.0% smaller).\n");
    // Calls from the earlier pass are still in the list, so x.png's job is found as the second
    // from the end.
    EXPECT_EQ(fake_.calls.at(fake_.calls.size() - 2).policy, OnConflict::Rename) << "x.webp is a source";
    EXPECT_EQ(fake_.calls.back().policy, overwrite ? OnConflict::Overwrite : OnConflict::Rename);
  }
  EXPECT_EQ(read_file_text("x.webp").size(), 1000u);
}

TEST_F(ConvertDriver, ExistingOutputsAreKeptUnlessOverwriteIsGiven) {
  write_sized_file("a.png", 1000);
  write_sized_file("b.webp", 10);
  EXPECT_EQ(run({"a.png", "b.webp"}), 0);
  EXPECT_EQ(console_.out_text, converted("", "a.png", "b-1.webp", 1000) +
                                   "  note: b.webp already exists and was kept; the result was written as b-1.webp. "
                                   "Use --overwrite to replace existing files.\n");
  // The size tells the two outcomes apart: 10 bytes means the old file was kept, and 600 after the
  // second run means it was replaced.
  EXPECT_EQ(read_file_text("b.webp").size(), 10u);

  console_ = MemoryConsole();
  EXPECT_EQ(run({"a.png", "b.webp", "--overwrite"}), 0);
  EXPECT_EQ(console_.out_text, converted("", "a.png", "b.webp", 1000));
  EXPECT_EQ(fake_.calls.back().policy, OnConflict::Overwrite);
  EXPECT_EQ(read_file_text("b.webp").size(), 600u);
}

// Even where the file system treats Photo.PNG and photo.png as two files, the planned output
// counts as the source. The numbered name is built from the requested target, which is why it
// starts with a small p.
TEST_F(ConvertDriver, LetterCaseNeverDistinguishesTwoPaths) {
  write_sized_file("Photo.PNG", 1000);
  EXPECT_EQ(run({"Photo.PNG", "photo.png", "--overwrite"}), 0);
  EXPECT_EQ(fake_.calls.at(0).policy, OnConflict::Rename) << "the planned output is the run's own source";
  EXPECT_EQ(console_.out_text,
            converted("", "Photo.PNG", "photo-1.png", 1000) +
                "  note: the result would have replaced its own source, so it was written as photo-1.png instead.\n");
}

// Warnings about a result are part of its job's text on standard output, and they leave the exit
// code at 0.
TEST_F(ConvertDriver, WarningsOfTheResultComeBeforeTheNote) {
  write_sized_file("a.png", 1000);
  write_sized_file("b.webp", 10);
  fake_.warnings["a.png"] = {"The colour profile could not be kept", "EXIF was stripped"};
  EXPECT_EQ(run({"a.png", "b.webp"}), 0);
  EXPECT_EQ(console_.out_text, converted("", "a.png", "b-1.webp", 1000) +
                                   "  warning: The colour profile could not be kept\n"
                                   "  warning: EXIF was stripped\n"
                                   "  note: b.webp already exists and was kept; the result was written as b-1.webp. "
                                   "Use --overwrite to replace existing files.\n");
}

// An exception from the converter is caught per job: its text goes into the brackets of the
// internal error, b.png is still converted, and the run ends with 1.
TEST_F(ConvertDriver, AFaultInOneConversionFailsOnlyThatJob) {
  write_sized_file("a.png", 1000);
  write_sized_file("b.png", 1000);
  fake_.throwing = {"a.png"};
  EXPECT_EQ(run({"a.png", "b.png", "-f", "jpg", "-o", "out"}), 1);
  EXPECT_EQ(console_.err_text, "[1/2] FAILED a.png: Internal error while processing this image (the fake fell over)\n");
  EXPECT_TRUE(fs::exists("out/b.jpg"));
}

// The byte \xe9 on its own is not valid UTF-8. It must reach the converter and the target name
// unchanged, and only the console text replaces it with U+FFFD. Going through the shown text to
// build paths would name a different file.
TEST_F(ConvertDriver, PathsThatAreNotUtf8AreConvertedAndShownLossily) {
  const std::string raw = "caf\xe9.png";
  write_sized_file(raw, 1000);
  EXPECT_EQ(run({raw, "-f", "webp"}), 0);
  EXPECT_EQ(fake_.calls.at(0).source.native(), raw);
  EXPECT_EQ(fake_.calls.at(0).target.native(), "caf\xe9.webp");
  EXPECT_EQ(console_.out_text, converted("", "caf\uFFFD.png", "caf\uFFFD.webp", 1000));
}

TEST_F(ConvertDriver, OptionsOfTheRun) {
  write_sized_file("a.png", 10);
  struct Case {
    std::vector<std::string> args;
    ResizeMode resize;
    bool lock_aspect;
    bool prevent_upscale;
  };
  // Expected values are the resize mode, lockAspectRatio and preventUpscale. A --max-dim of 0
  // means no resize, while 800 also turns on preventUpscale, which --fit does not. Only --exact
  // releases the aspect ratio. Dimensions may be written with spaces or with a × sign.
  const Case cases[] = {
      {{}, ResizeMode::none(), true, false},
      {{"--max-dim", "0"}, ResizeMode::none(), true, false},
      {{"--max-dim", "800"}, ResizeMode::fit_within(800, 800), true, true},
      {{"--width", "20000"}, ResizeMode::width(20000), true, false},
      {{"--height", "300", "--no-upscale"}, ResizeMode::height(300), true, true},
      {{"--fit", "1920x1080"}, ResizeMode::fit_within(1920, 1080), true, false},
      {{"--exact", "640 x 480"}, ResizeMode::exact(640, 480), false, false},
      {{"--percent", "50"}, ResizeMode::percentage(50), true, false},
      {{"--cover", "100\u00d7200"}, ResizeMode::cover(100, 200), true, false},
  };
  for (const Case& c : cases) {
    // With --overwrite each pass replaces out/a.avif; otherwise numbered copies would collect in
    // the folder.
    std::vector<std::string> args = {"a.png", "-f", "avif", "-o", "out", "--overwrite"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(run(args), 0);
    const ConversionOptions& options = fake_.calls.back().options;
    EXPECT_EQ(options.resize, c.resize) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(options.lockAspectRatio, c.lock_aspect);
    EXPECT_EQ(options.preventUpscale, c.prevent_upscale);
  }
  ASSERT_EQ(run({"a.png", "-f", "webp", "-o", "out", "-q", "55", "-s", "2", "--lossless", "--keep-metadata"}), 0);
  const ConversionOptions& options = fake_.calls.back().options;
  EXPECT_EQ(options.format, OutputFormat::Webp);
  EXPECT_EQ(options.quality, 55);
  EXPECT_EQ(options.speed, 2);
  EXPECT_TRUE(options.lossless);
  EXPECT_FALSE(options.stripMetadata);
  // From here on the checks cover settings that no argument above touches, so they pin the
  // defaults.
  EXPECT_EQ(options.chromaSubsampling, ChromaSubsampling::Yuv420);
  EXPECT_EQ(options.colorProfile, ColorProfile::Keep);
  EXPECT_EQ(options.bitDepth, BitDepth::Auto);
  EXPECT_EQ(options.resizeAlgorithm, ResizeAlgorithm::Lanczos);
  EXPECT_FALSE(options.preserveFileDate);
  // This run appends to calls and may move its elements, so the options reference above must not
  // be used afterwards; the checks below fetch back() again. They pin the defaults: metadata
  // stripped, quality 80 and speed 6.
  ASSERT_EQ(run({"a.png", "-f", "webp", "-o", "out"}), 0);
  EXPECT_TRUE(fake_.calls.back().options.stripMetadata);
  EXPECT_EQ(fake_.calls.back().options.quality, 80);
  EXPECT_EQ(fake_.calls.back().options.speed, 6);
}

}  // namespace
}  // namespace korvane::cli
