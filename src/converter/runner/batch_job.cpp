/*
 * Runs a batch of conversions in parallel, one job per input path. run_planned_job drives each job
 * and calls back into BatchJobSteps for the estimate, the conversion and the recording of the
 * outcome. The jobs share one BatchJobContext, which gathers results, counters and progress, and
 * the outcome is taken from it once run_parallel has returned. An index identifies a job
 * throughout: it selects the input and the slot, and it travels with the recorded item.
 */
#include "converter/runner/batch_job.h"

#include <type_traits>
#include <utility>

#include "converter/runner/job_support.h"
#include "converter/runner/memory_estimate.h"
#include "converter/runner/planned_job.h"
#include "converter/runner/run_parallel.h"
#include "converter/runner/trash_step.h"
#include "text/utf8.h"

namespace korvane {
namespace {

std::string path_text(const std::filesystem::path& path) { return text::utf8_lossy(path.native()); }

std::uint64_t job_estimate(const BatchJobContext& context, const std::filesystem::path& input) {
  // An estimate that cannot be made counts the file as a large picture.
  try {
    // Falls through to the large estimate both when no estimator was given and when it throws, so
    // a failed estimate does not fail the job.
    if (context.estimate_memory) return context.estimate_memory(input, context.options);
  } catch (...) {
  }
  return batch_memory_estimate(std::nullopt, context.options.format);
}

// The Trash step of a converted file: the source goes only when its output is confirmed and
// it is the last job of that source; every reason to keep it becomes a warning.
void trash_converted_source(BatchJobContext& context, const std::filesystem::path& input,
                            const std::filesystem::path& written, ConversionResult& result) {
  bool ok = false;
  if (has_damaged_source_warning(result.warnings)) {
    result.warnings.push_back(warning_kept_damaged());
  } else if (output_confirmed_on_disk(input, result, written)) {
    ok = true;
  } else {
    result.warnings.push_back(warning_kept_unconfirmed());
  }
  // Called for an unconfirmed output as well, because this job's use of the source has to be given
  // back either way. A false answer means the source stays for now.
  if (!release_source_use(context.trash, context.source_use, input, ok)) return;
  // Stands as the outcome when no trash_fn was given, so that case ends in a warning like a failed
  // move.
  platform::Outcome moved = platform::Outcome::failure("no Trash service");
  try {
    if (context.trash_fn) moved = context.trash_fn(input);
  } catch (const std::exception& fault) {
    moved = platform::Outcome::failure(fault.what());
  }
  if (moved.ok()) {
    context.trashed.fetch_add(1);
  } else {
    result.warnings.push_back(warning_trash_failed(moved.error()));
  }
}

// What a batch job does with its own input; the steps every job takes are run_planned_job's.
struct BatchJobSteps {
  // Holds a reference to the context, which must outlive the job.
  BatchJobContext& context;
  std::uint64_t index;

  const std::filesystem::path& input() const { return context.input_paths[index]; }

  ReservedOutput& output_of(ReservedOutput& reserved) const { return reserved; }
  std::uint64_t estimate(const ReservedOutput&) const { return job_estimate(context, input()); }
  FileOutcome convert(ReservedOutput& output, std::uint64_t jobs_in_flight) const {
    // A missing converter becomes an ordinary failure of this file, so it is recorded like the
    // others.
    if (!context.convert) return FileFailed{internal_failure_error("no converter")};
    return context.convert(input(), output, context.options, context.on_conflict, context.source_keys, context.cancel,
                           jobs_in_flight);
  }
  void skipped(std::string reason) const { record_batch_skipped(context, index, std::move(reason)); }
  void failed(std::string text) const { record_batch_failed(context, index, std::move(text)); }
  void converted(ConversionResult result, const std::filesystem::path& written) const {
    // The sizes are unsigned, so the test prevents a wrap: 500 bytes grown to 700 adds nothing.
    // The sum is updated before record_outcome because progress holds a pointer to bytes_saved.
    if (result.originalSize > result.newSize) context.bytes_saved.fetch_add(result.originalSize - result.newSize);
    // Must come before the push, which moves the result away: the Trash step may still add
    // warnings to it.
    if (context.trash) trash_converted_source(context, input(), written, result);
    context.results.push(IndexedResult{index, std::move(result)});
    context.progress.record_outcome(path_text(input()), kProgressStatusProcessing);
  }
};

}  // namespace

// Members are initialised in the order the class declares them, so input_paths must come before
// progress, which reads its size, and cancel before pause_gate, which uses it. The pause callback
// captures this, so the context must stay at its address while it is in use.
BatchJobContext::BatchJobContext(BatchJobSetup setup)
    : input_paths(std::move(setup.input_paths)),
      options(setup.options),
      on_conflict(setup.on_conflict),
      source_keys(std::move(setup.source_keys)),
      cancel(std::move(setup.is_cancelled)),
      convert(std::move(setup.convert)),
      estimate_memory(std::move(setup.estimate_memory)),
      trash(setup.trash),
      trash_fn(std::move(setup.trash_fn)),
      slots(std::move(setup.slots)),
      progress(std::move(setup.progress), input_paths.size(), &bytes_saved),
      pause_gate(std::move(setup.is_paused), cancel, [this](bool paused) { progress.report_pause_status(paused); }),
      memory_gate(setup.memory_budget) {
  // A job without a slot would find nothing planned: treat it as already taken.
  slots.resize(input_paths.size());
  // Uses are counted per list entry before any job runs. A path listed twice has two uses, so the
  // first job to finish does not remove a source the second still needs.
  if (trash) {
    for (const auto& input : input_paths) source_use.add_use(input);
  }
}

// Gives the source use back with false, since this job wrote no output that could stand in for the
// source.
void record_batch_skipped(BatchJobContext& context, std::uint64_t index, std::string text) {
  const std::filesystem::path& input = context.input_paths[index];
  std::string path = path_text(input);
  context.skipped.push(IndexedItem{index, path, std::move(text)});
  release_source_use(context.trash, context.source_use, input, false);
  context.progress.record_outcome(path, kProgressStatusSkipped);
}

// Progress gets the same status as for a converted file; the failure itself is told by the failed
// list.
void record_batch_failed(BatchJobContext& context, std::uint64_t index, std::string text) {
  const std::filesystem::path& input = context.input_paths[index];
  std::string path = path_text(input);
  context.failed.push(IndexedItem{index, path, std::move(text)});
  release_source_use(context.trash, context.source_use, input, false);
  context.progress.record_outcome(path, kProgressStatusProcessing);
}

void run_batch_job(BatchJobContext& context, std::uint64_t index) {
  // An index past the end is ignored, which protects the access to slots below.
  if (index >= context.job_count()) return;
  run_planned_job(context, context.slots[index], BatchJobSteps{context, index});
}

// Call it after the jobs have ended: the trashed count is read once, and a later move would not be
// in it.
BatchJobOutcome take_batch_outcome(BatchJobContext& context) {
  auto outcome = take_planned_outcome<BatchJobOutcome>(context);
  outcome.trashed = context.trashed.load();
  return outcome;
}

BatchJobOutcome run_batch(BatchJobContext& context) {
  run_parallel(context.job_count(), [&context](std::uint64_t index) { run_batch_job(context, index); });
  return take_batch_outcome(context);
}

}  // namespace korvane
