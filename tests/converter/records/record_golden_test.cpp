// Golden files: `korvane-dev record` over the inputs in tests/data/records, compared byte
// for byte with the expected outputs listed in cases.txt.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace korvane::test {
namespace {

TEST(RecordGolden, DevToolOutputsMatch) {
  std::ifstream cases(test_data_path("records/cases.txt"));
  ASSERT_TRUE(cases) << "missing cases.txt";
  std::string line;
  int count = 0;
  while (std::getline(cases, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string record, mode, input, expected_file;
    // Fields are split at white space, so a file name in cases.txt cannot contain a space. A line
    // with fewer than four fields ends the test.
    ASSERT_TRUE(fields >> record >> mode >> input >> expected_file) << line;
    const std::string expected = read_file_text(test_data_path("records/" + expected_file));
    const ProcessResult r = run_process(
        {dev_tool_path().string(), "record", record, "--" + mode, test_data_path("records/" + input).string()});
    EXPECT_EQ(r.out, expected) << line;
    // The expected file also decides the exit status: text that starts with "error: " calls for 1,
    // anything else for 0. Refusals are therefore expected on standard output, and standard error
    // must stay empty in both cases.
    EXPECT_EQ(r.status, expected.rfind("error: ", 0) == 0 ? 1 : 0) << line;
    EXPECT_EQ(r.err, "") << line;
    ++count;
  }
  // Without this check an empty or cut-off case list would pass, as the loop would compare little
  // or nothing.
  EXPECT_GT(count, 40);
}

// Status 2 sets a wrong call apart from a refused record, which gives 1: an unknown record name, a
// mode this record does not take, no input file, or one that does not exist.
TEST(RecordGolden, UsageErrors) {
  const std::string input = test_data_path("records/options-empty.json").string();
  EXPECT_EQ(run_process({dev_tool_path().string(), "record", "NoSuchRecord", "--text", input}).status, 2);
  EXPECT_EQ(run_process({dev_tool_path().string(), "record", "ConversionOptions", "--recover", input}).status, 2);
  EXPECT_EQ(run_process({dev_tool_path().string(), "record", "ConversionOptions", "--text"}).status, 2);
  EXPECT_EQ(run_process({dev_tool_path().string(), "record", "ConversionOptions", "--text", "/no/such/file"}).status, 2);
}

}  // namespace
}  // namespace korvane::test
