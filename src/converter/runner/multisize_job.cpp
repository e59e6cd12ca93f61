/*
 * Converts one decoded picture into several sizes, one job per size, sharing a context that holds
 * the inputs, the output slots, the gates and the collected results. Each job hands its slot and a
 * small set of steps to the shared job routine, which calls back for the estimate, the conversion
 * and the recording of the outcome. The outcome is taken after the parallel run returns.
 */
#include "converter/runner/multisize_job.h"

#include <utility>

#include "converter/runner/job_support.h"
#include "converter/runner/memory_estimate.h"
#include "converter/runner/planned_job.h"
#include "converter/runner/run_parallel.h"

namespace korvane {

// Progress and the pause gate are built from the members size_names and cancel, since the setup's
// own copies have been moved from by then; those members must therefore be initialised first. The
// pause callback captures this, so the context must stay at one address while the gate can call
// it.
MultiSizeJobContext::MultiSizeJobContext(MultiSizeJobSetup setup)
    : size_names(std::move(setup.size_names)),
      source_width(setup.source_width),
      source_height(setup.source_height),
      image(std::move(setup.image)),
      input_path(std::move(setup.input_path)),
      on_conflict(setup.on_conflict),
      source_keys(std::move(setup.source_keys)),
      cancel(std::move(setup.is_cancelled)),
      convert(std::move(setup.convert)),
      target_pixels(std::move(setup.target_pixels)),
      slots(std::move(setup.slots)),
      progress(std::move(setup.progress), size_names.size()),
      pause_gate(std::move(setup.is_paused), cancel, [this](bool paused) { progress.report_pause_status(paused); }),
      memory_gate(setup.memory_budget) {
  // Gives each size name a slot even when planning supplied fewer, and drops surplus ones.
  slots.resize(size_names.size());
}

std::uint64_t multisize_job_estimate(const MultiSizeJobContext& context, const ConversionOptions& options) {
  std::optional<std::uint64_t> pixels;
  try {
    if (context.target_pixels) pixels = context.target_pixels(context.source_width, context.source_height, options);
  } catch (...) {
  }
  // The cast comes before the multiplication so the product is formed in 64 bits.
  const std::uint64_t target =
      pixels ? *pixels : static_cast<std::uint64_t>(context.source_width) * context.source_height;
  return multisize_memory_estimate(target, options.format);
}

namespace {

// What a multi-size job does with its own size; the steps every job takes are
// run_planned_job's.
struct MultiSizeJobSteps {
  MultiSizeJobContext& context;
  std::uint64_t index;

  const std::string& name() const { return context.size_names[index]; }

  ReservedOutput& output_of(SizedReservation& reserved) const { return reserved.output; }
  std::uint64_t estimate(const SizedReservation& reserved) const {
    return multisize_job_estimate(context, reserved.options);
  }
  FileOutcome convert(SizedReservation& reserved, std::uint64_t jobs_in_flight) const {
    // A missing converter or picture becomes a failure of this size, before the picture pointer is
    // dereferenced.
    if (!context.convert || !context.image) return FileFailed{internal_failure_error("no decoded picture")};
    return context.convert(*context.image, context.input_path, reserved.output, reserved.options, context.on_conflict,
                           context.source_keys, context.cancel, jobs_in_flight);
  }
  void skipped(std::string reason) const {
    context.skipped.push(IndexedItem{index, name(), std::move(reason)});
    context.progress.record_outcome(name(), kProgressStatusSkipped);
  }
  void failed(std::string text) const {
    context.failed.push(IndexedItem{index, name(), std::move(text)});
    // A failed size still counts as finished, and its progress report carries the same status as a
    // converted one.
    context.progress.record_outcome(name(), kProgressStatusProcessing);
  }
  void converted(ConversionResult result, const std::filesystem::path& /*written*/) const {
    context.results.push(IndexedResult{index, std::move(result)});
    context.progress.record_outcome(name(), kProgressStatusProcessing);
  }
};

}  // namespace

void run_multisize_job(MultiSizeJobContext& context, std::uint64_t index) {
  // An index past the end is ignored, which keeps the slot and name lookups in range.
  if (index >= context.job_count()) return;
  run_planned_job(context, context.slots[index], MultiSizeJobSteps{context, index});
}

MultiSizeJobOutcome take_multisize_outcome(MultiSizeJobContext& context) {
  return take_planned_outcome<MultiSizeJobOutcome>(context);
}

MultiSizeJobOutcome run_multisize(MultiSizeJobContext& context) {
  run_parallel(context.job_count(), [&context](std::uint64_t index) { run_multisize_job(context, index); });
  return take_multisize_outcome(context);
}

}  // namespace korvane
