// korvane-dev info: one line per file, JSON or the error, status 1 when any failed.
#include <gtest/gtest.h>

#include "info_test_support.h"

namespace korvane {
namespace {

// Runs the korvane-dev tool as a child process and checks its exit status and its output text. The
// first run has one good file, whose whole line must match byte for byte, with the size taken from
// the copy on disk. The second run puts a missing file before a good one.
TEST(DevInfoCommand, PrintsOneLinePerFile) {
  test::TempDir dir;
  const auto photo = test::copy_fixture("jpeg-orient6.jpg", dir.path());
  const auto ok = test::run_process({test::dev_tool_path().string(), "info", photo.string()});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "{\"path\":\"" + photo.string() +
                        "\",\"name\":\"jpeg-orient6.jpg\",\"width\":48,\"height\":64,\"size\":" +
                        std::to_string(std::filesystem::file_size(photo)) +
                        ",\"format\":\"jpg\",\"hasAlpha\":false,\"bitDepth\":8}\n");

  const auto mixed = test::run_process({test::dev_tool_path().string(), "info", (dir / "missing.png").string(),
                                        test::info_fixture("heif-irot1.heic").string()});
  EXPECT_EQ(mixed.status, 1);
  const std::string first_line = "error: File does not exist: \"" + (dir / "missing.png").string() + "\"\n";
  ASSERT_TRUE(mixed.out.starts_with(first_line)) << mixed.out;
  // The search starts behind the error line, so a match shows that the second file was still
  // answered after the first had failed.
  EXPECT_NE(mixed.out.find("\"width\":48,\"height\":64,", first_line.size()), std::string::npos);
}

}  // namespace
}  // namespace korvane
