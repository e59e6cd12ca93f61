#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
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
#include "converter/runner/move_to_trash.h"
#include "converter/runner/pause_gate.h"
#include "converter/runner/progress_reporter.h"
#include "converter/runner/source_use.h"

namespace korvane {

// Converts one input file into its reserved output. The writer may replace the reservation
// (a numbered name chosen at the moment of writing); the caller releases whichever it holds.
// `jobs_in_flight` is how many of the run's conversions held memory when this one was
// admitted, itself included: the conversion takes its share of the machine's threads from it.
using ConvertFileFn = std::function<FileOutcome(const std::filesystem::path& input, ReservedOutput& output,
                                                const ConversionOptions& options, OnConflict on_conflict,
                                                const PathKeySet& source_keys, const CancelCheck& cancel,
                                                std::uint64_t jobs_in_flight)>;

// The memory a batch job may need for one input with the run's options, read from the
// picture's facts without decoding it.
using BatchEstimateFn = std::function<std::uint64_t(const std::filesystem::path& input, const ConversionOptions& options)>;

using BatchOutputSlot = OutputSlot<ReservedOutput>;

// What the batch command hands to its run: the plan and the seams the jobs call.
struct BatchJobSetup {
  std::vector<std::filesystem::path> input_paths;
  // One per input, filled by planning.
  std::vector<BatchOutputSlot> slots;
  ConversionOptions options;
  OnConflict on_conflict = OnConflict::Rename;
  PathKeySet source_keys;
  PauseCheck is_paused;
  CancelCheck is_cancelled;
  ConvertFileFn convert;
  BatchEstimateFn estimate_memory;
  // Move each original to the Trash once its output is confirmed.
  bool trash = false;
  TrashFn trash_fn;
  ProgressSink progress;
  std::uint64_t memory_budget = kRunMemoryBudget;
};

// The data every job of one batch run shares, owned by the command for the run.
class BatchJobContext {
 public:
  explicit BatchJobContext(BatchJobSetup setup);
  BatchJobContext(const BatchJobContext&) = delete;
  BatchJobContext& operator=(const BatchJobContext&) = delete;

  std::uint64_t job_count() const { return input_paths.size(); }

  // Read-only during the run.
  const std::vector<std::filesystem::path> input_paths;
  const ConversionOptions options;
  const OnConflict on_conflict;
  const PathKeySet source_keys;
  const CancelCheck cancel;
  const ConvertFileFn convert;
  const BatchEstimateFn estimate_memory;
  const bool trash;
  const TrashFn trash_fn;

  // Shared by the jobs.
  std::vector<BatchOutputSlot> slots;
  std::atomic<bool> cancelled{false};
  std::atomic<std::uint64_t> bytes_saved{0};
  std::atomic<std::uint64_t> trashed{0};
  SourceUseMap source_use;
  Collector<IndexedItem> skipped;
  Collector<IndexedItem> failed;
  Collector<IndexedResult> results;
  ProgressReporter progress;
  PauseGate pause_gate;
  MemoryGate memory_gate;
};

// The JobFn of a batch run: converts input i and records its outcome.
void run_batch_job(BatchJobContext& context, std::uint64_t index);

void record_batch_skipped(BatchJobContext& context, std::uint64_t index, std::string text);
void record_batch_failed(BatchJobContext& context, std::uint64_t index, std::string text);

// What a finished run collected, in input order.
struct BatchJobOutcome {
  std::vector<ConversionResult> successful;
  std::vector<IndexedItem> failed;   // path and error text
  std::vector<IndexedItem> skipped;  // path and reason
  bool cancelled = false;
  std::uint64_t trashed = 0;
};
BatchJobOutcome take_batch_outcome(BatchJobContext& context);

// Runs every job of the context on the parallel runner and collects the outcome.
BatchJobOutcome run_batch(BatchJobContext& context);


}  // namespace korvane
