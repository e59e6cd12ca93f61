// `korvane-cli convert` run as a program on real pictures made by the fixture script. The
// report is compared exactly, except for the milliseconds, which vary from run to run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "cli/report_lines.h"
#include "converter/decode/avif_box_builder.h"
#include "support/test_support.h"

namespace korvane::test {
namespace {

namespace fs = std::filesystem;

// Runs the program in `dir`, so paths are typed relative as a user would.
ProcessResult run_in(const fs::path& dir, const std::vector<std::string>& args) {
  // `exec` puts the program in the shell's place, so the status handed back is the program's own.
  // Single quotes keep spaces and shell characters in an argument literal; neither the folder nor
  // an argument may itself contain a single quote, which would end the quoting.
  std::string command = "cd '" + dir.string() + "' && exec '" + cli_path().string() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  return run_process({"sh", "-c", command});
}

std::string without_milliseconds(const std::string& text) {
  // Turns ", 12 ms)" into ", N ms)", the same text that converted() writes. Every match is
  // replaced, so one call is enough for a folder report with several pictures.
  return std::regex_replace(text, std::regex(", [0-9]+ ms\\)"), ", N ms)");
}

// The two lines of a converted picture, with the sizes of the files on disk.
std::string converted(const fs::path& dir, const std::string& prefix, const std::string& source,
                      const std::string& output, const std::string& dims) {
  // The sizes are read when this is called, so call it after the run and before a later run
  // replaces the output. A missing output makes file_size throw, which fails the test.
  const std::uint64_t in = fs::file_size(dir / source);
  const std::uint64_t out = fs::file_size(dir / output);
  // The size texts come from the program's own formatters: these tests pin the layout of the
  // report and which files are measured, not how a size is rounded.
  return fmt::format("{}{} \u2192 {}\n  {} \u2192 {}  ({}, N ms)  {}\n", prefix, source, output,
                     cli::format_byte_size(in), cli::format_byte_size(out), cli::format_size_change(in, out), dims);
}

// Checks a written picture with a tool that did not write it.
void expect_valid_picture(const fs::path& path) {
  // Lower-cased so that "copy.PNG" finds the PNG checker. The cast to unsigned char is needed
  // because tolower is undefined for negative values.
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> check;
  if (extension == ".webp") check = {"webpinfo", "-quiet", path.string()};
  if (extension == ".avif") check = {"avifdec", "--info", path.string()};
  if (extension == ".png") check = {"pngcheck", "-q", path.string()};
  if (extension == ".jpg") check = {"/usr/bin/identify-im6.q16", "-regard-warnings", path.string()};
  // An extension without a checker stops here, before an empty command is run. ASSERT leaves only
  // this helper; the calling test goes on.
  ASSERT_FALSE(check.empty()) << path;
  const ProcessResult r = run_process(check);
  EXPECT_EQ(r.status, 0) << path << "\n" << r.out << r.err;
}

std::string dims_of(const fs::path& path) {
  // "[0]" picks the first frame, so a file with several frames still gives one "width×height"
  // text.
  const ProcessResult r = run_process({"/usr/bin/identify-im6.q16", "-format", "%w\u00d7%h", path.string() + "[0]"});
  return r.out;
}

void copy_fixture(const std::string& name, const fs::path& to) {
  // copy_file does not create folders, so the parents are made first; tests can name a nested
  // target such as pics/a/phone.heic directly.
  fs::create_directories(to.parent_path());
  fs::copy_file(fixture_path(name), to, fs::copy_options::overwrite_existing);
}

// Files that must not change, with their bytes.
std::map<fs::path, std::vector<std::uint8_t>> snapshot(const std::vector<fs::path>& files) {
  // Holds full copies of the contents, so take it after the fixtures are in place and before the
  // first run. Only bytes are compared later, not times or permissions.
  std::map<fs::path, std::vector<std::uint8_t>> out;
  for (const fs::path& file : files) out[file] = read_file_bytes(file);
  return out;
}

void expect_unchanged(const std::map<fs::path, std::vector<std::uint8_t>>& before) {
  for (const auto& [file, bytes] : before) EXPECT_EQ(read_file_bytes(file), bytes) << file << " was modified";
}

void expect_no_temporary_files(const fs::path& dir) {
  // The iterator does not enter links to folders by default, so it stays inside the test's own
  // tree. The search finds the marker anywhere in a name, at the start or in the middle.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".korvn-"), std::string::npos) << entry.path();
  }
}

// Four runs share one source with transparency. The output format follows the extension of the
// second path whatever its case, and the last name is "copy.PNG" so that the PNG result does not
// land on the source.
TEST(CliConvertEndToEnd, TwoPathFormToEveryOutputFormat) {
  TempDir dir;
  copy_fixture("info/src-alpha.png", dir / "photo.png");
  const auto before = snapshot({dir / "photo.png"});
  for (const char* output : {"photo.webp", "photo.avif", "photo.jpg", "copy.PNG"}) {
    const ProcessResult r = run_in(dir.path(), {"convert", "photo.png", output});
    EXPECT_EQ(r.status, 0) << output << r.err;
    std::string expected = converted(dir.path(), "", "photo.png", output, "64\u00d748");
    // The source has transparent areas and JPG cannot hold them, so this run alone adds a warning.
    // It belongs to standard output, below the two lines of the picture, and leaves the status at
    // 0.
    if (std::string(output) == "photo.jpg") {
      expected += "  warning: Transparent areas were filled with white (JPG has no transparency)\n";
    }
    EXPECT_EQ(without_milliseconds(r.out), expected);
    EXPECT_EQ(r.err, "");
    expect_valid_picture(dir / output);
  }
  expect_unchanged(before);
}

// One damaged picture must not stop the others: four are converted, the fifth is reported, and the
// sources stay as they were. The counter runs to 5 because notes.txt and the link are not inputs.
TEST(CliConvertEndToEnd, RecursiveFolderWithADamagedPicture) {
  TempDir dir;
  const fs::path pics = dir / "pics";
  copy_fixture("info/jpeg-orient6.jpg", pics / "b.jpg");
  copy_fixture("info/gif.gif", pics / "A.gif");
  copy_fixture("info/heif-8.heic", pics / "a" / "phone.heic");
  copy_fixture("info/webp-lossy.webp", pics / "a" / ".hidden.webp");
  copy_fixture("info/damaged.png", pics / "damaged.png");
  write_file_text(pics / "notes.txt", "not a picture\n");
  // Entering this link would list phone.heic and .hidden.webp a second time, and the counter would
  // run to 7 instead of 5.
  fs::create_directory_symlink(dir / "pics" / "a", pics / "z-link");
  const auto before = snapshot({pics / "b.jpg", pics / "A.gif", pics / "a" / "phone.heic",
                                pics / "a" / ".hidden.webp", pics / "damaged.png"});

  const ProcessResult r = run_in(dir.path(), {"convert", "pics", "--recursive", "--out-dir", "web", "-f", "webp"});
  // A single failure is enough for status 1, even though the other four outputs are written and
  // kept.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "[5/5] FAILED pics/damaged.png: Failed to decode image: Format error decoding Png: Not a PNG file\n");
  // The same text appears twice: with its counter on standard error, and again without it in the
  // closing summary on standard output.
  const std::string failure = "pics/damaged.png: Failed to decode image: Format error decoding Png: Not a PNG file";
  // The total covers converted pictures only, so the size of damaged.png is left out of the sum.
  std::uint64_t in = 0;
  std::uint64_t out = 0;
  for (const auto& [source, output] : std::vector<std::pair<std::string, std::string>>{
           {"pics/A.gif", "web/A.webp"},
           {"pics/a/.hidden.webp", "web/a/.hidden.webp"},
           {"pics/a/phone.heic", "web/a/phone.webp"},
           {"pics/b.jpg", "web/b.webp"}}) {
    in += fs::file_size(dir / source);
    out += fs::file_size(dir / output);
  }
  // The order is that of the raw bytes of the names: "A.gif" comes before the folder "a", since
  // 'A' is 0x41 and 'a' is 0x61, then "b.jpg". Inside "a", the dot of ".hidden.webp" (0x2E) sorts
  // before "phone.heic".
  EXPECT_EQ(without_milliseconds(r.out),
            converted(dir.path(), "[1/5] ", "pics/A.gif", "web/A.webp", "64\u00d748") +
                converted(dir.path(), "[2/5] ", "pics/a/.hidden.webp", "web/a/.hidden.webp", "64\u00d748") +
                converted(dir.path(), "[3/5] ", "pics/a/phone.heic", "web/a/phone.webp", "64\u00d748") +
                converted(dir.path(), "[4/5] ", "pics/b.jpg", "web/b.webp", "48\u00d764") +
                "\nConverted 4 of 5 files; 1 failed:\n  " + failure + "\n" +
                fmt::format("Total: {} \u2192 {} ({}).\n", cli::format_byte_size(in), cli::format_byte_size(out),
                            cli::format_size_change(in, out)));
  for (const char* output : {"web/A.webp", "web/a/.hidden.webp", "web/a/phone.webp", "web/b.webp"}) {
    expect_valid_picture(dir / output);
  }
  // identify gives the stored width and height, so 48×64 means that the pixels themselves were
  // turned, not just that an orientation tag was passed on.
  EXPECT_EQ(dims_of(dir / "web/b.webp"), "48\u00d764") << "the orientation is applied";
  EXPECT_FALSE(fs::exists(dir / "web" / "z-link"));
  expect_unchanged(before);
  expect_no_temporary_files(dir.path());
}

// The three runs build on each other: the first leaves the old b.webp and adds b-1.webp, the
// second replaces b.webp, and the third aims at the source itself. Changing their order changes
// the expected names.
TEST(CliConvertEndToEnd, CollisionsWithAndWithoutOverwrite) {
  TempDir dir;
  copy_fixture("info/src.png", dir / "a.png");
  write_file_text(dir / "b.webp", "an older file\n");
  const auto before = snapshot({dir / "a.png"});

  // A taken name is no failure: the result moves to the next free number and the status stays 0.
  const ProcessResult kept = run_in(dir.path(), {"convert", "a.png", "b.webp"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(without_milliseconds(kept.out),
            converted(dir.path(), "", "a.png", "b-1.webp", "64\u00d748") +
                "  note: b.webp already exists and was kept; the result was written as b-1.webp. Use --overwrite to "
                "replace existing files.\n");
  EXPECT_EQ(read_file_text(dir / "b.webp"), "an older file\n");
  expect_valid_picture(dir / "b-1.webp");

  const ProcessResult replaced = run_in(dir.path(), {"convert", "a.png", "b.webp", "--overwrite"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(without_milliseconds(replaced.out), converted(dir.path(), "", "a.png", "b.webp", "64\u00d748"));
  expect_valid_picture(dir / "b.webp");

  // Without an output path the result goes beside its source, here to a.png itself. A source is
  // protected even from --overwrite, so the numbering steps in and gives a-1.png.
  const ProcessResult own = run_in(dir.path(), {"convert", "a.png", "-f", "png", "--overwrite"});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(without_milliseconds(own.out),
            converted(dir.path(), "", "a.png", "a-1.png", "64\u00d748") +
                "  note: the result would have replaced its own source, so it was written as a-1.png instead.\n");
  expect_valid_picture(dir / "a-1.png");
  expect_unchanged(before);
  expect_no_temporary_files(dir.path());
}

TEST(CliConvertEndToEnd, AMissingFileAndASizeTheConversionRefuses) {
  TempDir dir;
  copy_fixture("info/src.png", dir / "a.png");
  // With a single input the failure line has no "[1/1]" counter and no summary follows, so
  // standard output stays empty.
  const ProcessResult missing = run_in(dir.path(), {"convert", "missing.png", "--format", "png"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "FAILED missing.png: File not found: missing.png\n");

  // The command line accepts widths up to 65535, so 20000 passes the parser and is refused by the
  // conversion, whose limit is 16384. That is why the status is 1 and not the parser's 2.
  const ProcessResult too_wide = run_in(dir.path(), {"convert", "a.png", "-f", "webp", "--width", "20000"});
  EXPECT_EQ(too_wide.status, 1);
  EXPECT_EQ(too_wide.err, "FAILED a.png: Invalid resize width: 20000 (must be between 1 and 16384 pixels)\n");
  EXPECT_FALSE(fs::exists(dir / "a.webp"));
}

// An AVIF whose alpha item has its properties in a second `ipma` box, as some encoders write
// it, keeps its transparency in every output (checked by a tool that did not write it).
TEST(CliConvertEndToEnd, AvifAlphaInASecondIpmaBoxReachesTheOutputs) {
  TempDir dir;
  write_file_bytes(dir / "a.avif", rebuild_avif(read_file_bytes(fixture_path("avif-8-alpha-small.avif")),
                                                IpmaLayout::AlphaInSecondBox));
  // JPG is left out because it has no transparency to check.
  for (const char* format : {"png", "webp"}) {
    SCOPED_TRACE(format);
    const ProcessResult r = run_in(dir.path(), {"convert", "a.avif", "--out-dir", "out", "--format", format});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path output = dir / "out" / (std::string("a.") + format);
    expect_valid_picture(output);
    // "%[opaque]" gives "true" when no pixel is transparent, so a lost alpha item would show up
    // here even though the file is valid.
    const ProcessResult opaque = run_process({"/usr/bin/identify-im6.q16", "-format", "%[opaque]", output.string()});
    EXPECT_EQ(opaque.out, "false") << opaque.err;
  }
}

// Eight programs converting the same folder into one output folder at once with --overwrite:
// each name is replaced, never pushed to a numbered one, and every file is whole.
TEST(CliConvertEndToEnd, ConcurrentOverwriteLeavesOneFilePerInput) {
  TempDir dir;
  for (int i = 0; i < 20; ++i) copy_fixture("info/src.png", dir / "in" / fmt::format("p{:02}.png", i));
  // Sized before the threads start: each thread writes to its own element through a reference, and
  // growing the vector would move the elements away.
  std::vector<ProcessResult> results(8);
  std::vector<std::thread> runs;
  for (ProcessResult& result : results) {
    // `result` is itself a reference, so capturing it by reference binds to the vector's element,
    // which outlives the loop step.
    runs.emplace_back([&] { result = run_in(dir.path(), {"convert", "in", "--out-dir", "out", "--format", "webp", "--overwrite"}); });
  }
  // All threads must be joined before the results are read.
  for (std::thread& run : runs) run.join();
  for (const ProcessResult& r : results) EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> names;
  // A directory is listed in no fixed order, hence the sort. Comparing the whole list also catches
  // a numbered name such as p00-1.webp or a temporary file left behind.
  for (const auto& entry : fs::directory_iterator(dir / "out")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  // Two digits make the number order equal to the sorted order: p02 comes before p10, where p2
  // would come after it.
  for (int i = 0; i < 20; ++i) expected.push_back(fmt::format("p{:02}.webp", i));
  EXPECT_EQ(names, expected);
  for (const std::string& name : names) expect_valid_picture(dir / "out" / name);
}

// A link at the output name, even one that leads nowhere, is taken: --overwrite replaces the
// link itself, and without it the numbers count on from the requested name.
TEST(CliConvertEndToEnd, LinksAtTheOutputName) {
  TempDir dir;
  copy_fixture("info/src.png", dir / "a.png");
  fs::create_directories(dir / "out");
  fs::create_symlink(dir / "nowhere" / "a.webp", dir / "out" / "a.webp");
  const ProcessResult replaced = run_in(dir.path(), {"convert", "a.png", "--out-dir", "out", "-f", "webp", "--overwrite"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(without_milliseconds(replaced.out), converted(dir.path(), "", "a.png", "out/a.webp", "64\u00d748"));
  // symlink_status looks at the name itself without following it, so a link still standing here
  // would fail the check.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out" / "a.webp")));
  // Had the program written through the link, the missing folder would have been created.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  // Now a.webp is a real file and a-1.webp a link to nothing. A plain existence check follows the
  // link and would call a-1.webp free; the expected a-2.webp shows that the link counts as taken.
  fs::create_symlink(dir / "nowhere" / "a-1.webp", dir / "out" / "a-1.webp");
  const ProcessResult numbered = run_in(dir.path(), {"convert", "a.png", "--out-dir", "out", "-f", "webp"});
  EXPECT_EQ(numbered.status, 0) << numbered.err;
  EXPECT_EQ(without_milliseconds(numbered.out),
            converted(dir.path(), "", "a.png", "out/a-2.webp", "64\u00d748") +
                "  note: out/a.webp already exists and was kept; the result was written as out/a-2.webp. Use "
                "--overwrite to replace existing files.\n");
  expect_no_temporary_files(dir.path());
}

// A name that just fits the file system's limit converts with and without --overwrite.
TEST(CliConvertEndToEnd, LongNamesWithAndWithoutOverwrite) {
  TempDir dir;
  // With ".webp" the name has 245 bytes, within the usual limit of 255. A temporary name that kept
  // the whole stem and added something like ".korvn-tmp-4242-0" would reach 262 and could not be
  // created.
  const std::string stem(240, 'n');
  copy_fixture("info/src.png", dir / (stem + ".png"));
  // The run without --overwrite comes first, while the output folder does not yet exist. The
  // second run then replaces that result, so neither has a reason to print a note.
  for (const bool overwrite : {false, true}) {
    std::vector<std::string> args = {"convert", stem + ".png", "--out-dir", "out", "-f", "webp"};
    if (overwrite) args.push_back("--overwrite");
    const ProcessResult r = run_in(dir.path(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("note:"), std::string::npos) << r.out;
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "out" / (stem + ".webp")));
  expect_no_temporary_files(dir.path());
}

// A replacement left behind by a program killed between its two renames is a whole picture
// under a temporary name: a folder conversion does not take it for an input.
TEST(CliConvertEndToEnd, LeftReplacementTemporaryIsNoInput) {
  TempDir dir;
  copy_fixture("info/src.png", dir / "in" / "a.png");
  // The content and extension are those of a good picture, so only the marker in the name can keep
  // it out.
  copy_fixture("info/src.png", dir / "in" / "b.korvn-tmp-4242-0.png");
  const ProcessResult r = run_in(dir.path(), {"convert", "in", "--out-dir", "out", "-f", "webp"});
  EXPECT_EQ(r.status, 0) << r.err;
  // One input remains, so the report has neither a counter nor a total; a second input would add
  // both.
  EXPECT_EQ(without_milliseconds(r.out), converted(dir.path(), "", "in/a.png", "out/a.webp", "64\u00d748"));
}

// Inputs and outputs that are not what they should be are named for what they are.
TEST(CliConvertEndToEnd, MessagesNameTheRealCause) {
  TempDir dir;
  copy_fixture("info/src.png", dir / "a.png");
  const std::string not_regular = "Input is not a regular file (a pipe or a device cannot be read as a picture): ";
  // Reading this device never reaches an end, so the refusal has to come before the content is
  // read.
  const ProcessResult device = run_in(dir.path(), {"convert", "/dev/zero", "zero.png"});
  EXPECT_EQ(device.err, "FAILED /dev/zero: " + not_regular + "\"/dev/zero\"\n");
  // Nothing ever writes to this pipe, so a plain open for reading would wait forever; the type
  // must be checked first.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  const ProcessResult pipe = run_in(dir.path(), {"info", "pipe.png"});
  EXPECT_EQ(pipe.err, "error: Failed to read pipe.png: " + not_regular + "\"pipe.png\"\n");

  // The link's target does not exist, and the message has to name that target rather than just
  // report that the folder could not be created.
  fs::create_symlink(dir / "gone", dir / "outlink");
  const ProcessResult link = run_in(dir.path(), {"convert", "a.png", "--out-dir", "outlink", "-f", "webp"});
  EXPECT_EQ(link.err, "FAILED a.png: Couldn't create the folder outlink: outlink is a link to " + (dir / "gone").string() +
                          ", which does not exist\n");

  // --overwrite replaces files and links, but a folder at the output name is refused.
  fs::create_directories(dir / "out" / "a.webp");
  const ProcessResult folder = run_in(dir.path(), {"convert", "a.png", "--out-dir", "out", "-f", "webp", "--overwrite"});
  EXPECT_EQ(folder.err, "FAILED a.png: Output path resolves to a directory, expected a file: \"out/a.webp\"\n");
  expect_no_temporary_files(dir.path());
}

}  // namespace
}  // namespace korvane::test
