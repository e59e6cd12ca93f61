#pragma once

// The steps every job of a planned run (batch, multi-size) takes, written once. A run's
// context holds `pause_gate`, `memory_gate`, `cancel`, `cancelled` and the `results`,
// `failed` and `skipped` collectors; what differs between runs comes from its job steps.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>

#include "converter/errors/app_error.h"
#include "converter/output/name_reservation.h"
#include "converter/pipeline/file_outcome.h"
#include "converter/records/conversion_result.h"
#include "converter/runner/job_records.h"
#include "converter/runner/job_support.h"
#include "converter/runner/memory_gate.h"
#include "converter/runner/pause_gate.h"

namespace korvane {

// Runs one job: admission by the pause gate, the slot planning filled, the memory wait, the
// guarded conversion and the return of the output name, then the outcome to `steps`:
//   ReservedOutput& output_of(Reserved&)    the output name inside the slot's value
//   std::uint64_t estimate(const Reserved&) the memory the conversion may need
//   FileOutcome convert(Reserved&, std::uint64_t jobs_in_flight)
//                                           the conversion (faults become failures), told how
//                                           many of the run's jobs held memory when it was
//                                           admitted (itself included)
//   void skipped(std::string reason), void failed(std::string text)
//   void converted(ConversionResult, const std::filesystem::path& written)
// A cancelled wait or a cancelled conversion records nothing and marks the run cancelled.
template <typename Context, typename Reserved, typename Steps>
void run_planned_job(Context& context, OutputSlot<Reserved>& slot, const Steps& steps) {
  if (!enter_pause_gate(context.pause_gate)) {
    context.cancelled = true;
    return;
  }
  JobHold hold(context.pause_gate);

  auto planned = slot.take();
  if (auto* skip = std::get_if<SlotSkip>(&planned)) {
    steps.skipped(std::move(skip->reason));
    return;
  }
  if (auto* plan_error = std::get_if<SlotPlanError>(&planned)) {
    steps.failed(error_user_text(plan_error->error));
    return;
  }
  auto* reserved = std::get_if<Reserved>(&planned);
  if (reserved == nullptr) return;  // taken already

  const std::uint64_t estimate = steps.estimate(*reserved);
  std::uint64_t jobs_in_flight = 1;
  if (reserve_memory_for_job(context.memory_gate, context.pause_gate, estimate, context.cancel, &jobs_in_flight) ==
      JobReservation::Cancelled) {
    hold.drop_admission();
    context.cancelled = true;
    return;  // the reservation of the output name goes with `planned`
  }
  hold.hold_memory(context.memory_gate, estimate);

  FileOutcome outcome =
      guarded_conversion([&]() -> FileOutcome { return steps.convert(*reserved, jobs_in_flight); });
  // The name goes back to the registry; the written file stays. The writer may have moved
  // the output to another name, whose reservation it then handed over.
  ReservedOutput& output = steps.output_of(*reserved);
  const std::filesystem::path written = output.path();
  release_reserved_output(std::move(output));

  if (auto* skipped = std::get_if<FileSkipped>(&outcome)) {
    steps.skipped(std::move(skipped->reason));
  } else if (auto* failed = std::get_if<FileFailed>(&outcome)) {
    // A cancelled conversion records nothing (a batch keeps its source's use, so that
    // source is never moved).
    if (is_cancellation_error(failed->error)) {
      context.cancelled = true;
    } else {
      steps.failed(error_user_text(failed->error));
    }
  } else {
    steps.converted(std::move(std::get<FileConverted>(outcome).result), written);
  }
}

// What the jobs of a run recorded, in request order, and whether the run was cancelled.
template <typename Outcome, typename Context>
Outcome take_planned_outcome(Context& context) {
  Outcome outcome;
  for (auto& item : context.results.take_sorted()) outcome.successful.push_back(std::move(item.result));
  outcome.failed = context.failed.take_sorted();
  outcome.skipped = context.skipped.take_sorted();
  outcome.cancelled = context.cancelled.load();
  return outcome;
}

}  // namespace korvane
