/*
 * Runs the command with --version and expects exactly one line, no error text and status 0.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace korvane::test {
namespace {

TEST(CliVersion, PrintsVersionLine) {
  const ProcessResult r = run_process({cli_path().string(), "--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "korvane-cli 1.1.0\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace korvane::test
