/*
 * Runs a batch conversion from request to reply. convert_batch checks the request's paths, runs
 * convert_batch_body through the command frame, then emits the completion event and returns the
 * same reply. The body claims the converter, plans all outputs, hands the plan to a job context
 * and adds the finished run to the session totals. Its early returns carry a message text instead
 * of a summary.
 */
#include "converter/commands/convert_batch.h"

#include <chrono>
#include <utility>

#include "converter/commands/batch_planning.h"
#include "converter/commands/conversion_complete.h"
#include "converter/commands/output_folder.h"
#include "converter/commands/output_path_checks.h"
#include "converter/commands/run_totals.h"
#include "converter/commands/session_totals.h"
#include "converter/output/batch_naming.h"
#include "converter/output/name_template.h"
#include "converter/pipeline/job_wiring.h"
#include "converter/pixels/size/target_size.h"
#include "converter/records/conversion_result_json.h"
#include "converter/runner/batch_job.h"
#include "converter/runner/move_to_trash.h"
#include "converter/runner/progress_reporter.h"
#include "converter/state/converter_state.h"

namespace korvane {

BatchBodyOutcome convert_batch_body(ConverterState& state, platform::EventEmitter& emitter,
                                    const BatchConversionRequest& request) {
  // Held as a local until the body returns, so the claim covers planning, the run and the totals.
  std::optional<ConversionSlot> slot = ConversionSlot::take(state);
  if (!slot) return std::string("A conversion is already in progress");
  // Taken before planning, so the summary's elapsed time includes name planning and folder
  // creation.
  const auto start = std::chrono::steady_clock::now();

  const OnConflict policy = request.conflict_policy();
  // Checked before the output folder is created, so a bad resize mode leaves no new folder behind.
  if (Status valid = validate_resize_mode(request.options.resize); !valid.ok()) return error_user_text(valid.error());
  if (const auto output_dir = batch_output_dir(request)) {
    if (auto failed = create_output_folder(*output_dir)) return std::move(*failed);
  }

  BatchJobSetup setup;
  setup.input_paths.reserve(request.inputPaths.size());
  for (const std::string& input : request.inputPaths) setup.input_paths.emplace_back(input);
  BatchPlan plan = plan_batch(prepare_name_template(request), policy);
  // The plan's slots can hold live name reservations, so they are moved into the setup, which the
  // context then takes over.
  setup.source_keys = std::move(plan.source_keys);
  setup.slots = std::move(plan.slots);
  setup.options = request.options;
  setup.on_conflict = policy;
  // Both callbacks read `state` by reference whenever they are called, so a pause or cancel made
  // during the run is seen.
  setup.is_paused = [&state] { return is_paused(state); };
  setup.is_cancelled = [&state] { return is_cancel_requested(state); };
  setup.trash = request.afterConversion == AfterConversion::Trash;
  setup.trash_fn = move_to_trash;
  // Declared before the context, so it is still alive when the context is destroyed.
  ProgressEvents events(emitter);
  setup.progress = batch_progress_sink(state, events);
  wire_batch_setup(setup);

  BatchSummary summary;
  {
    BatchJobContext context(std::move(setup));
    BatchJobOutcome outcome = run_batch(context);
    summary = batch_summary(std::move(outcome), std::chrono::steady_clock::now() - start);
    // The context goes here, giving back every output name no job took.
  }
  // Reached only after run_batch returns; a batch stopped by an earlier message adds nothing to
  // the totals.
  add_to_session_totals(state, summary.totalBytesSaved, summary.successful.size());
  return summary;
}

CommandReply convert_batch(ConverterState& state, platform::EventEmitter& emitter,
                           const BatchConversionRequest& request) {
  if (auto refusal = validate_batch_request_paths(request)) return CommandReply::error(std::move(*refusal));
  CommandReply reply = run_blocking_command([&] {
    BatchBodyOutcome outcome = convert_batch_body(state, emitter, request);
    // The variant's string is the failure text; otherwise the summary is written as JSON and
    // becomes the reply value.
    if (auto* text = std::get_if<std::string>(&outcome)) return CommandReply::error(std::move(*text));
    return CommandReply::value(write_batch_summary_json(std::get<BatchSummary>(outcome)));
  });
  // Sent after the body has returned and released the converter, so a page reacting to the event
  // can start another batch.
  emit_conversion_complete(emitter, batch_complete_payload(reply));
  return reply;
}

}  // namespace korvane
