// korvane-dev convert: one line of result JSON, or "error: <text>" with status 1.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "json/parse.h"
#include "pipeline_test_util.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Every test in this suite reaches the tool through this helper. It puts the tool path and the
// word convert ahead of the given arguments, and each argument stays its own string, so a JSON
// record is one element of argv.
test::ProcessResult dev_convert(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {test::dev_tool_path().native(), "convert"};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::run_process(argv);
}

class DevConvert : public testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each one starts with its own folder
  // holding just photo.bmp. The error test relies on this when it lists the whole folder at the
  // end.
  void SetUp() override { input = test::copy_fixture("pipeline-photo.bmp", dir.path(), "photo.bmp"); }
  test::TempDir dir;
  fs::path input;
};

TEST_F(DevConvert, PrintsTheResultOnOneLine) {
  const fs::path output = dir / "out" / "photo.webp";
  const test::ProcessResult run = dev_convert({input.native(), output.native()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_FALSE(run.out.empty());
  // The first newline must also be the last character, which rules out both a missing line end and
  // a second line. Empty output has to be excluded first, because size() - 1 would then wrap round
  // to npos and match a failed search.
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
  // The sizes are read from disk after the run, so the reported numbers are checked against the
  // real files. The paths go in without JSON escaping, which holds as long as they contain no
  // quotes or backslashes.
  const std::string prefix = R"({"inputPath":")" + input.native() + R"(","outputPath":")" + output.native() +
                             R"(","originalSize":)" + std::to_string(fs::file_size(input)) + R"(,"newSize":)" +
                             std::to_string(fs::file_size(output)) + R"(,"reductionPercent":)";
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // check.
  EXPECT_EQ(run.out.rfind(prefix, 0), 0u) << run.out;
  EXPECT_NE(run.out.find(R"(,"width":40,"height":30,"durationMs":)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(R"(,"warnings":[]})"), std::string::npos) << run.out;
  EXPECT_TRUE(json::parse(run.out).ok());
  // The format came from the extension.
  const ByteBlock bytes = test::read_file_bytes(output);
  ASSERT_GE(bytes.size(), 12u);
  // A WebP file starts with RIFF and a four-byte length, so its format name sits in bytes 8 to 11.
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WEBP");
}

TEST_F(DevConvert, OptionsAreReadAsARecord) {
  const fs::path output = dir / "small.jpg";
  // The 40x30 source scaled to width 20 gets height 30 * 20 / 40 = 15.
  const test::ProcessResult run =
      dev_convert({input.native(), output.native(), "--options", R"({"resize":{"type":"width","width":20}})"});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(R"("width":20,"height":15)"), std::string::npos) << run.out;
  const ByteBlock bytes = test::read_file_bytes(output);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);  // a JPEG, from the extension
  EXPECT_EQ(bytes[1], 0xD8);

  const fs::path named = dir / "named.jpg";
  ASSERT_EQ(dev_convert({input.native(), named.native(), "--options", R"({"format":"png"})"}).status, 0);
  // A PNG signature has P as its second byte, where a JPEG has 0xD8. The file keeps its .jpg name
  // all the same.
  EXPECT_EQ(test::read_file_bytes(named)[1], 'P');  // the options' format wins
}

TEST_F(DevConvert, PoliciesApply) {
  // The three runs build on each other: the first must leave the old photo.png alone, so that skip
  // and then overwrite still find a file in the way.
  const fs::path output = dir / "photo.png";
  test::write_file_text(output, "old");
  test::ProcessResult run = dev_convert({input.native(), output.native()});
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(R"("outputPath":")" + (dir / "photo-1.png").native() + "\""), std::string::npos);

  run = dev_convert({input.native(), output.native(), "--policy", "skip"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "error: Output file already exists: " + output.native() + "\n");

  run = dev_convert({input.native(), output.native(), "--policy", "overwrite"});
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(R"("outputPath":")" + output.native() + "\""), std::string::npos);
  EXPECT_NE(test::read_file_text(output), "old");
}

TEST_F(DevConvert, ErrorsArePrintedWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::string missing = (dir / "missing.png").native();
  for (const Case& c : {
           Case{{missing, (dir / "x.png").native()}, "error: File not found: " + missing + "\n"},
           Case{{input.native(), (dir / "x.png").native(), "--options", R"({"quality":300})"},
                "error: invalid value: integer `300`, expected u8 at line 1 column 14\n"},
           Case{{input.native(), (dir / "x.bin").native()},
                "error: the output format cannot be told from the extension of " + (dir / "x.bin").native() + "\n"},
           Case{{input.native(), (dir / "x.png").native(), "--policy", "maybe"},
                "error: unknown policy maybe (expected skip, rename or overwrite)\n"},
       }) {
    const test::ProcessResult run = dev_convert(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.out);
  }
  // No failed case may leave an output or a temporary file behind.
  EXPECT_EQ(test::tree_names(dir.path()), std::vector<std::string>{"photo.bmp"});
}

TEST_F(DevConvert, WrongArgumentCountShowsTheUsage) {
  const test::ProcessResult run = dev_convert({input.native()});
  // Wrong usage has its own status and goes to the error stream, while conversion errors give
  // status 1 and go to standard output.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "usage: korvane-dev convert IN OUT_PATH [--options JSON] [--policy skip|rename|overwrite]\n");
}

}  // namespace
}  // namespace korvane
