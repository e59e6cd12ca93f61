// korvane-dev batch: a real batch on the parallel runner, one progress line per file and the
// summary as the last line.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "json/parse.h"
#include "json/value.h"
#include "support/json_helpers.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The status stays -1 until the process result is copied in. A run that prints no JSON leaves both
// the progress list and the summary at their defaults.
struct BatchRun {
  int status = -1;
  std::vector<json::Value> progress;  // every line but the last
  json::Value summary;                // the last line
  std::string out;
};

// Runs the tool as a separate process and sorts its output: each line that parses is collected,
// then the last one is split off as the summary. The raw text is kept as well, because error lines
// are dropped from the parsed part.
BatchRun dev_batch(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> argv = {test::dev_tool_path().native(), "batch"};
  argv.insert(argv.end(), args.begin(), args.end());
  const test::ProcessResult process = test::run_process(argv, env);
  BatchRun run;
  run.status = process.status;
  run.out = process.out;
  std::istringstream lines(process.out);
  std::vector<json::Value> parsed;
  for (std::string line; std::getline(lines, line);) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    if (line.rfind("{", 0) != 0) continue;  // "error: ..." lines
    json::ReadResult<json::Value> value = json::parse(line);
    // A fatal assertion cannot be used in a function that returns a value. A malformed line
    // therefore marks the test as failed, is left out, and reading goes on.
    EXPECT_TRUE(value.ok()) << line;
    if (value.ok()) parsed.push_back(std::move(value).value());
  }
  if (!parsed.empty()) {
    run.summary = std::move(parsed.back());
    parsed.pop_back();
  }
  run.progress = std::move(parsed);
  return run;
}

// An existing folder is accepted, but an existing target file makes the copy throw, so each name
// can be used once per folder.
fs::path copy_fixture(const std::string& name, const fs::path& folder, const std::string& as) {
  fs::create_directories(folder);
  fs::copy_file(test::fixture_path(name), folder / as);
  return folder / as;
}

// A file shorter than offset plus size gives an empty string, so the comparison fails with a
// readable message where substr could throw. For offset 8 and size 4 the file needs at least 12
// bytes.
std::string magic(const fs::path& file, std::size_t offset, std::size_t size) {
  const std::string bytes = test::read_file_text(file);
  return bytes.size() >= offset + size ? bytes.substr(offset, size) : std::string();
}

TEST(DevBatch, FoldersAndFilesConvertInInputOrder) {
  test::TempDir dir;
  // Created in the reverse of name order, so the order expected below cannot come from the order
  // of creation.
  copy_fixture("pipeline-photo.bmp", dir / "in", "b.bmp");
  copy_fixture("pipeline-meta.jpg", dir / "in", "a.jpg");
  const fs::path broken = dir / "broken.png";
  test::write_file_text(broken, "not a picture");
  const fs::path out = dir / "out";

  const BatchRun run = dev_batch({"--options", R"({"format":"webp","quality":80})", "--out", out.native(),
                                  (dir / "in").native(), broken.native()});
  // One bad input sets the exit status, yet the other two are still converted and the summary is
  // still printed.
  EXPECT_EQ(run.status, 1) << run.out;  // one input failed

  ASSERT_EQ(run.progress.size(), 3u) << run.out;
  // Files may finish in any order, so the indices are compared as a set. Three lines giving three
  // different values also show that no index was repeated.
  std::set<std::uint64_t> indices;
  for (const json::Value& report : run.progress) {
    EXPECT_EQ(test::member(report, "totalFiles").as_u64(), 3u);
    EXPECT_EQ(test::member(report, "status").as_string(), "Processing");
    indices.insert(test::member(report, "currentIndex").as_u64());
  }
  EXPECT_EQ(indices, (std::set<std::uint64_t>{1, 2, 3}));

  // The folder's pictures in name order, then the file; whatever order they finished in.
  const json::Value& successful = test::member(run.summary, "successful");
  EXPECT_EQ(test::texts_of(successful, "inputPath"),
            (std::vector<std::string>{(dir / "in" / "a.jpg").native(), (dir / "in" / "b.bmp").native()}));
  EXPECT_EQ(test::texts_of(successful, "outputPath"),
            (std::vector<std::string>{(out / "a.webp").native(), (out / "b.webp").native()}));
  EXPECT_EQ(test::texts_of(test::member(run.summary, "failed"), "path"), std::vector<std::string>{broken.native()});
  EXPECT_FALSE(test::member(run.summary, "cancelled").as_bool());
  EXPECT_EQ(test::member(run.summary, "trashed").as_u64(), 0u);
  // A WebP file starts with "RIFF" and a four-byte size, which puts this tag at offset 8.
  EXPECT_EQ(magic(out / "a.webp", 8, 4), "WEBP");
  EXPECT_EQ(magic(out / "b.webp", 8, 4), "WEBP");
  EXPECT_TRUE(fs::exists(broken));
}

// Both inputs would become photo.png. The first argument keeps the plain name and the second gets
// the suffix, even though the two jobs may run side by side. The data folder variable points into
// the temporary directory, so the user's own Trash is not touched.
TEST(DevBatch, SameNamesGetTheirOwnOutputsAndOriginalsGoToTheTrash) {
  test::TempDir dir;
  const fs::path first = copy_fixture("pipeline-meta.jpg", dir / "x", "photo.jpg");
  const fs::path second = copy_fixture("pipeline-photo.bmp", dir / "y", "photo.bmp");
  fs::create_directories(dir / "data");
  const fs::path out = dir / "out";

  const BatchRun run =
      dev_batch({"--options", R"({"format":"png"})", "--out", out.native(), "--after", "trash", first.native(),
                 second.native()},
                {{"XDG_DATA_HOME", (dir / "data").native()}});
  // Fatal, because the checks below read a summary that a failed start would not have produced.
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.progress.size(), 2u);
  EXPECT_EQ(test::texts_of(test::member(run.summary, "successful"), "outputPath"),
            (std::vector<std::string>{(out / "photo.png").native(), (out / "photo-1.png").native()}));
  EXPECT_EQ(test::member(run.summary, "trashed").as_u64(), 2u);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(fs::exists(dir / "data" / "Trash" / "files" / "photo.jpg"));
  // The PNG signature has one non-text byte before these three letters.
  EXPECT_EQ(magic(out / "photo.png", 1, 3), "PNG");
  EXPECT_EQ(magic(out / "photo-1.png", 1, 3), "PNG");
}

TEST(DevBatch, CommandLineProblems) {
  test::TempDir dir;
  const fs::path input = copy_fixture("pipeline-photo.bmp", dir.path(), "photo.bmp");
  const std::string out = (dir / "out").native();
  const std::string ok_options = R"({"format":"jpg"})";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // The first four cases lack the options, the output folder or the input, or name an unknown
  // after-action; they end with 2 and print nothing to standard output. The last two have readable
  // JSON with refused values; they end with 1 and one error line. Column 15 is the closing quote
  // of "gif": the brace is column 1, the key fills 2 to 9, the colon is 10 and the value fills 11
  // to 15.
  const std::vector<Case> cases = {
      {{"--out", out, input.native()}, 2, ""},
      {{"--options", ok_options, input.native()}, 2, ""},
      {{"--options", ok_options, "--out", out}, 2, ""},
      {{"--options", ok_options, "--out", out, "--after", "shred", input.native()}, 2, ""},
      {{"--options", R"({"format":"gif"})", "--out", out, input.native()},
       1,
       "error: unknown variant `gif`, expected one of `avif`, `webp`, `png`, `jpg` at line 1 column 15\n"},
      {{"--options", R"({"resize":{"type":"width","width":0}})", "--out", out, input.native()},
       1,
       "error: Invalid resize width: 0 (must be between 1 and 16384 pixels)\n"},
  };
  for (const Case& c : cases) {
    const BatchRun run = dev_batch(c.args);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_EQ(run.out, c.out);
    // The output folder must not appear even when the options are refused. All cases share this
    // path, so a folder left by one would also fail those after it.
    EXPECT_FALSE(fs::exists(out)) << run.out;
  }
  EXPECT_TRUE(fs::exists(input));
}

}  // namespace
}  // namespace korvane
