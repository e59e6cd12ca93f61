#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converter/output/name_reservation.h"
#include "converter/paths/path_keys.h"
#include "converter/pipeline/file_outcome.h"
#include "converter/records/conversion_options.h"
#include "converter/records/conversion_result.h"
#include "converter/records/on_conflict.h"
#include "converter/runner/cancel_check.h"
#include "converter/runner/job_records.h"
#include "converter/runner/memory_gate.h"
#include "converter/runner/pause_gate.h"
#include "converter/runner/progress_reporter.h"

namespace korvane {

struct LoadedImage;

// Converts the run's decoded picture into one size's reserved output (the writer may replace
// the reservation; the caller releases whichever it holds). `jobs_in_flight` as for a batch's
// ConvertFileFn.
using ConvertAndWriteFn = std::function<FileOutcome(const LoadedImage& image, const std::filesystem::path& input,
                                                    ReservedOutput& output, const ConversionOptions& options,
                                                    OnConflict on_conflict, const PathKeySet& source_keys,
                                                    const CancelCheck& cancel, std::uint64_t jobs_in_flight)>;

// Pixels of the resize step for a source size and one size's options; none when the target
// size cannot be computed (the source size counts then).
using TargetPixelsFn =
    std::function<std::optional<std::uint64_t>(std::uint32_t width, std::uint32_t height, const ConversionOptions& options)>;

// A size's reserved output with the options of that size.
struct SizedReservation {
  ReservedOutput output;
  ConversionOptions options;
};
using MultiSizeOutputSlot = OutputSlot<SizedReservation>;

// What the multi-size command hands to its run.
struct MultiSizeJobSetup {
  // The `name` of every size, in request order.
  std::vector<std::string> size_names;
  // One per size, filled by planning.
  std::vector<MultiSizeOutputSlot> slots;
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
  // Decoded once by the command, read by every job at once.
  std::shared_ptr<const LoadedImage> image;
  std::filesystem::path input_path;
  OnConflict on_conflict = OnConflict::Rename;
  PathKeySet source_keys;
  PauseCheck is_paused;
  CancelCheck is_cancelled;
  ConvertAndWriteFn convert;
  TargetPixelsFn target_pixels;
  ProgressSink progress;
  std::uint64_t memory_budget = kRunMemoryBudget;
};

// The data every job of one multi-size run shares, owned by the command for the run.
class MultiSizeJobContext {
 public:
  explicit MultiSizeJobContext(MultiSizeJobSetup setup);
  MultiSizeJobContext(const MultiSizeJobContext&) = delete;
  MultiSizeJobContext& operator=(const MultiSizeJobContext&) = delete;

  std::uint64_t job_count() const { return size_names.size(); }

  const std::vector<std::string> size_names;
  const std::uint32_t source_width;
  const std::uint32_t source_height;
  const std::shared_ptr<const LoadedImage> image;
  const std::filesystem::path input_path;
  const OnConflict on_conflict;
  const PathKeySet source_keys;
  const CancelCheck cancel;
  const ConvertAndWriteFn convert;
  const TargetPixelsFn target_pixels;

  std::vector<MultiSizeOutputSlot> slots;
  std::atomic<bool> cancelled{false};
  Collector<IndexedItem> skipped;
  Collector<IndexedItem> failed;
  Collector<IndexedResult> results;
  ProgressReporter progress;
  PauseGate pause_gate;
  MemoryGate memory_gate;
};

// The JobFn of a multi-size run: converts size i and records its outcome.
void run_multisize_job(MultiSizeJobContext& context, std::uint64_t index);

// The memory estimate of one size.
std::uint64_t multisize_job_estimate(const MultiSizeJobContext& context, const ConversionOptions& options);

struct MultiSizeJobOutcome {
  std::vector<ConversionResult> successful;
  std::vector<IndexedItem> failed;   // size name and error text
  std::vector<IndexedItem> skipped;  // size name and reason
  bool cancelled = false;
};
MultiSizeJobOutcome take_multisize_outcome(MultiSizeJobContext& context);

// Runs every job of the context on the parallel runner and collects the outcome.
MultiSizeJobOutcome run_multisize(MultiSizeJobContext& context);

}  // namespace korvane
