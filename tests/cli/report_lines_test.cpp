/*
 * Pins the exact text of the conversion report: sizes, percentages, the block for a converted
 * file, the failure line and the closing summary. The small formatters come first because the
 * larger blocks embed their results, so a change in rounding shows up in several tests. Everything
 * is compared as returned strings, with no console or files involved.
 */
#include <gtest/gtest.h>

#include "cli/report_lines.h"

namespace korvane::cli {
namespace {

TEST(ReportLines, ByteSizes) {
  // The unit is chosen before rounding: 1048575 is still below 1 MB, so 1023.999 KB prints as
  // "1024.00 KB". GB is the largest unit, so UINT64_MAX gives about 2^64 / 2^30 = 17179869184 GB.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1, "1.00 B"},
      {1023, "1023.00 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {2048, "2.00 KB"},
      {1048575, "1024.00 KB"},
      {1048576, "1.00 MB"},
      {1073741824, "1.00 GB"},
      {1099511627776, "1024.00 GB"},
      {UINT64_MAX, "17179869184.00 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_byte_size(bytes), text) << bytes;
}

TEST(ReportLines, SizeChanges) {
  struct Case {
    std::uint64_t old_size, new_size;
    const char* text;
  };
  // The percentage is relative to the old size: 3 to 1 loses 2/3, so 66.7%. An unchanged size
  // counts as "smaller", and an old size of 0 gives empty text since there is nothing to divide
  // by.
  const Case cases[] = {
      {1000, 800, "20.0% smaller"}, {1000, 1250, "25.0% larger"}, {1000, 1000, "0.0% smaller"},
      {3, 1, "66.7% smaller"},      {0, 500, ""},                 {10, 0, "100.0% smaller"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_size_change(c.old_size, c.new_size), c.text);
}

TEST(ReportLines, ConvertedBlockWithWarnings) {
  ConversionResult result;
  result.originalSize = 2048;
  result.newSize = 1024;
  result.durationMs = 31;
  result.width = 800;
  result.height = 600;
  result.warnings = {"first", "second"};
  EXPECT_EQ(converted_lines("[1/2] ", "in.png", "out.webp", result),
            "[1/2] in.png \u2192 out.webp\n"
            "  2.00 KB \u2192 1.00 KB  (50.0% smaller, 31 ms)  800\u00d7600\n"
            "  warning: first\n"
            "  warning: second\n");
  // With no original size the change text is empty, but the comma and the duration after it stay.
  result.originalSize = 0;
  result.warnings.clear();
  EXPECT_EQ(converted_lines("", "in.png", "out.webp", result),
            "in.png \u2192 out.webp\n"
            "  0 B \u2192 1.00 KB  (, 31 ms)  800\u00d7600\n");
}

TEST(ReportLines, PrefixAndSummary) {
  EXPECT_EQ(job_prefix(1, 1), "");
  EXPECT_EQ(job_prefix(3, 12), "[3/12] ");
  EXPECT_EQ(failure_line("", "a.png", "File not found: a.png"), "FAILED a.png: File not found: a.png\n");
  // Both totals are 0 here, and the "Total" line is left out.
  EXPECT_EQ(summary_lines(2, {{"a", "x"}, {"b", "y"}}, 0, 0), "\nConverted 0 of 2 files; 2 failed:\n  a: x\n  b: y\n");
  // The converted count is the total less the failures, 3 - 1 = 2. 3000 bytes are 2.93 KB, 1000
  // bytes stay in B, and 2000 / 3000 saved is 66.7%.
  EXPECT_EQ(summary_lines(3, {{"b", "y"}}, 3000, 1000),
            "\nConverted 2 of 3 files; 1 failed:\n  b: y\nTotal: 2.93 KB \u2192 1000.00 B (66.7% smaller).\n");
  EXPECT_EQ(summary_lines(2, {}, 1000, 1250), "\nConverted 2 of 2 files.\nTotal: 1000.00 B \u2192 1.22 KB (25.0% larger).\n");
}

}  // namespace
}  // namespace korvane::cli
