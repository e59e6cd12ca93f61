#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "converter/records/conversion_result.h"

namespace korvane::cli {

// "0 B", "1023.00 B", "1.50 KB", "1024.00 KB" (the unit is chosen before rounding).
std::string format_byte_size(std::uint64_t bytes);

// "20.0% smaller", "25.0% larger", "0.0% smaller"; empty when the old size is 0.
std::string format_size_change(std::uint64_t old_size, std::uint64_t new_size);

// "[i/n] " when the run has two or more jobs, else empty.
std::string job_prefix(std::size_t number, std::size_t count);

// The two lines of a converted job and one line per warning of its result.
std::string converted_lines(const std::string& prefix, const std::string& source, const std::string& output,
                            const ConversionResult& result);

// "{prefix}FAILED {source}: {error}" and a line feed (standard error).
std::string failure_line(const std::string& prefix, const std::string& source, const std::string& error);

// A failed job as the summary lists it: its source and the error text.
struct FailedJob {
  std::string source;
  std::string error;
};

// The summary (standard output) of a run of `count` jobs, two or more: the opening empty
// line, the count line, the failures, and the totals when anything was converted.
std::string summary_lines(std::size_t count, const std::vector<FailedJob>& failures, std::uint64_t total_original,
                          std::uint64_t total_new);

}  // namespace korvane::cli
