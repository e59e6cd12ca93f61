#include "converter/runner/multisize_job.h"

#include <utility>

#include "converter/runner/job_support.h"
#include "converter/runner/memory_estimate.h"
#include "converter/runner/run_parallel.h"

namespace korvane {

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
  slots.resize(size_names.size());
}

std::uint64_t multisize_job_estimate(const MultiSizeJobContext& context, const ConversionOptions& options) {
  std::optional<std::uint64_t> pixels;
  try {
    if (context.target_pixels) pixels = context.target_pixels(context.source_width, context.source_height, options);
  } catch (...) {
  }
  const std::uint64_t target =
      pixels ? *pixels : static_cast<std::uint64_t>(context.source_width) * context.source_height;
  return multisize_memory_estimate(target, options.format);
}

void run_multisize_job(MultiSizeJobContext& context, std::uint64_t index) {
  if (index >= context.job_count()) return;
  if (!enter_pause_gate(context.pause_gate)) {
    context.cancelled = true;
    return;
  }
  JobHold hold(context.pause_gate);
  const std::string& name = context.size_names[index];

  auto planned = context.slots[index].take();
  if (auto* skip = std::get_if<SlotSkip>(&planned)) {
    context.skipped.push(IndexedItem{index, name, std::move(skip->reason)});
    context.progress.record_outcome(name, kProgressStatusSkipped);
    return;
  }
  if (auto* plan_error = std::get_if<SlotPlanError>(&planned)) {
    context.failed.push(IndexedItem{index, name, error_user_text(plan_error->error)});
    context.progress.record_outcome(name, kProgressStatusProcessing);
    return;
  }
  auto* reserved = std::get_if<SizedReservation>(&planned);
  if (reserved == nullptr) return;  // taken already
  ReservedOutput output = std::move(reserved->output);
  const ConversionOptions options = reserved->options;

  const std::uint64_t estimate = multisize_job_estimate(context, options);
  if (reserve_memory_for_job(context.memory_gate, context.pause_gate, estimate, context.cancel) ==
      JobReservation::Cancelled) {
    hold.drop_admission();
    context.cancelled = true;
    return;
  }
  hold.hold_memory(context.memory_gate, estimate);

  FileOutcome outcome = guarded_conversion([&]() -> FileOutcome {
    if (!context.convert || !context.image) return FileFailed{internal_failure_error("no decoded picture")};
    return context.convert(*context.image, context.input_path, output, options, context.on_conflict,
                           context.source_keys, context.cancel);
  });
  release_reserved_output(std::move(output));

  if (auto* skipped = std::get_if<FileSkipped>(&outcome)) {
    context.skipped.push(IndexedItem{index, name, std::move(skipped->reason)});
    context.progress.record_outcome(name, kProgressStatusSkipped);
  } else if (auto* failed = std::get_if<FileFailed>(&outcome)) {
    if (is_cancellation_error(failed->error)) {
      context.cancelled = true;
    } else {
      context.failed.push(IndexedItem{index, name, error_user_text(failed->error)});
      context.progress.record_outcome(name, kProgressStatusProcessing);
    }
  } else {
    context.results.push(IndexedResult{index, std::move(std::get<FileConverted>(outcome).result)});
    context.progress.record_outcome(name, kProgressStatusProcessing);
  }
}

MultiSizeJobOutcome take_multisize_outcome(MultiSizeJobContext& context) {
  MultiSizeJobOutcome outcome;
  for (auto& item : context.results.take_sorted()) outcome.successful.push_back(std::move(item.result));
  outcome.failed = context.failed.take_sorted();
  outcome.skipped = context.skipped.take_sorted();
  outcome.cancelled = context.cancelled.load();
  return outcome;
}

MultiSizeJobOutcome run_multisize(MultiSizeJobContext& context) {
  run_parallel(context.job_count(), [&context](std::uint64_t index) { run_multisize_job(context, index); });
  return take_multisize_outcome(context);
}

}  // namespace korvane
