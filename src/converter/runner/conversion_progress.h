#pragma once

#include <cstdint>
#include <string>

namespace korvane {

namespace json {
class Writer;
}

// The payload of a "conversion-progress" report. Fields in declaration order (the order of
// the JSON keys).
struct ConversionProgress {
  // The input path of the file just finished (batch), the size's name (multi-size), or empty
  // for a pause or resume report.
  std::string currentFile;
  // Files (or sizes) finished so far, this one included.
  std::uint64_t currentIndex = 0;
  std::uint64_t totalFiles = 0;
  // currentIndex / totalFiles * 100; 0 when totalFiles is 0.
  double percent = 0.0;
  // "Processing", "Skipped (exists)" or "paused".
  std::string status;
  // Batches: the run's bytes-saved total at the time of the report; multi-size: 0.
  std::uint64_t bytesSaved = 0;

  bool operator==(const ConversionProgress&) const = default;
};

inline constexpr const char* kProgressStatusProcessing = "Processing";
inline constexpr const char* kProgressStatusSkipped = "Skipped (exists)";
inline constexpr const char* kProgressStatusPaused = "paused";

// Writes the payload as a JSON object, keys in declaration order.
void write_progress_json(const ConversionProgress& progress, json::Writer& writer);
// The payload as compact JSON.
std::string progress_json(const ConversionProgress& progress);

}  // namespace korvane
