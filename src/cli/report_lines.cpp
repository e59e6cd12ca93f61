/*
 * Turns the results of a command-line conversion run into the text the user reads: sizes,
 * percentages, the block for a converted job, the failure line and the closing summary. Each
 * function returns a finished string and prints nothing, so the caller chooses the stream. The job
 * block and the summary share the same two formatters for sizes and size changes, which keeps
 * their figures consistent.
 */
#include "cli/report_lines.h"

#include <cmath>

#include <fmt/format.h>

namespace korvane::cli {
namespace {

// Natural logarithm of 1024; dividing another natural logarithm by it gives the logarithm to base
// 1024.
constexpr double kLn1024 = 6.931471805599453;
constexpr const char* kUnits[] = {"B", "KB", "MB", "GB"};

}  // namespace

std::string format_byte_size(std::uint64_t bytes) {
  // Zero has no finite logarithm, so it must leave before the unit is computed.
  if (bytes == 0) return "0 B";
  const double n = static_cast<double>(bytes);
  // The whole part of the base-1024 logarithm is the index into kUnits: 1536 gives about 1.06, so
  // index 1 and "1.50 KB".
  double index = std::floor(std::log(n) / kLn1024);
  if (index < 0) index = 0;
  // Stays inside kUnits: 2048 GB would give index 4, but is printed as "2048.00 GB".
  if (index > 3) index = 3;
  const int unit = static_cast<int>(index);
  return fmt::format("{:.2f} {}", n / std::pow(1024.0, unit), kUnits[unit]);
}

std::string format_size_change(std::uint64_t old_size, std::uint64_t new_size) {
  if (old_size == 0) return {};
  const double old_value = static_cast<double>(old_size);
  // Both sizes become doubles before the subtraction, because an unsigned difference would wrap
  // when the file shrank: 1000 to 800 gives -20.
  const double percent = (static_cast<double>(new_size) - old_value) / old_value * 100.0;
  if (percent > 0) return fmt::format("{:.1f}% larger", percent);
  return fmt::format("{:.1f}% smaller", std::fabs(percent));
}

std::string job_prefix(std::size_t number, std::size_t count) {
  if (count < 2) return {};
  return fmt::format("[{}/{}] ", number, count);
}

std::string converted_lines(const std::string& prefix, const std::string& source, const std::string& output,
                            const ConversionResult& result) {
  std::string lines = fmt::format("{}{} \u2192 {}\n", prefix, source, output);
  lines += fmt::format("  {} \u2192 {}  ({}, {} ms)  {}\u00d7{}\n", format_byte_size(result.originalSize),
                       format_byte_size(result.newSize), format_size_change(result.originalSize, result.newSize),
                       result.durationMs, result.width, result.height);
  for (const std::string& warning : result.warnings) lines += fmt::format("  warning: {}\n", warning);
  return lines;
}

std::string failure_line(const std::string& prefix, const std::string& source, const std::string& error) {
  return fmt::format("{}FAILED {}: {}\n", prefix, source, error);
}

std::string summary_lines(std::size_t count, const std::vector<FailedJob>& failures, std::uint64_t total_original,
                          std::uint64_t total_new) {
  // The caller must not pass more failures than jobs, or this unsigned subtraction wraps.
  const std::size_t ok = count - failures.size();
  std::string lines = "\n";
  if (failures.empty()) {
    lines += fmt::format("Converted {} of {} files.\n", ok, count);
  } else {
    lines += fmt::format("Converted {} of {} files; {} failed:\n", ok, count, failures.size());
    for (const FailedJob& failure : failures) lines += fmt::format("  {}: {}\n", failure.source, failure.error);
  }
  if (ok >= 1) {
    lines += fmt::format("Total: {} \u2192 {} ({}).\n", format_byte_size(total_original), format_byte_size(total_new),
                         format_size_change(total_original, total_new));
  }
  return lines;
}

}  // namespace korvane::cli
