#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// The outcome of one converted file. Fields in declaration order (the JSON keys).
struct ConversionResult {
  std::string inputPath;   // as the request gave it
  std::string outputPath;  // the file actually written
  std::uint64_t originalSize = 0;
  std::uint64_t newSize = 0;
  // (originalSize - newSize) / originalSize * 100, 0 when originalSize is 0; negative when
  // the output grew. Never rounded.
  double reductionPercent = 0.0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t durationMs = 0;
  std::vector<std::string> warnings;  // in the order they were raised

  bool operator==(const ConversionResult&) const = default;
};

// One input that failed: its path (a size's name in a multi-size run) and the error sentence.
struct FailedItem {
  std::string path;
  std::string error;
  bool operator==(const FailedItem&) const = default;
};

// One input for which nothing was written, and why.
struct SkippedItem {
  std::string path;
  std::string reason;
  bool operator==(const SkippedItem&) const = default;
};

// The report of a multi-size run.
struct MultiSizeSummary {
  std::vector<ConversionResult> successful;
  std::vector<FailedItem> failed;
  std::vector<SkippedItem> skipped;
  std::uint64_t totalOriginalSize = 0;
  std::uint64_t totalNewSize = 0;
  std::uint64_t totalBytesSaved = 0;
  std::uint64_t totalDurationMs = 0;
  bool cancelled = false;

  bool operator==(const MultiSizeSummary&) const = default;
};

// The report of a batch run: the multi-size fields and the count of originals moved to the
// Trash.
struct BatchSummary {
  std::vector<ConversionResult> successful;
  std::vector<FailedItem> failed;
  std::vector<SkippedItem> skipped;
  std::uint64_t totalOriginalSize = 0;
  std::uint64_t totalNewSize = 0;
  std::uint64_t totalBytesSaved = 0;
  std::uint64_t totalDurationMs = 0;
  bool cancelled = false;
  std::uint64_t trashed = 0;

  bool operator==(const BatchSummary&) const = default;
};

// The share of the input size saved, in percent (0 for an empty input).
inline double reduction_percent(std::uint64_t original_size, std::uint64_t new_size) {
  if (original_size == 0) return 0.0;
  return (static_cast<double>(original_size) - static_cast<double>(new_size)) / static_cast<double>(original_size) *
         100.0;
}

}  // namespace korvane
