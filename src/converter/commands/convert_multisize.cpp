/*
 * Converts one picture into several sizes as a single run. The input is decoded once, and each
 * requested size is planned in request order into a slot of one job setup. The setup then moves
 * into a context, which is run and reduced to a summary. Pause and cancel requests reach the run
 * through callbacks that read the shared converter state. The command around the body checks the
 * folder first and announces completion only after the body has returned.
 */
#include "converter/commands/convert_multisize.h"

#include <chrono>
#include <memory>
#include <utility>

#include "converter/commands/conversion_complete.h"
#include "converter/commands/multisize_planning.h"
#include "converter/commands/output_folder.h"
#include "converter/commands/output_path_checks.h"
#include "converter/commands/run_totals.h"
#include "converter/commands/session_totals.h"
#include "converter/info/load_input.h"
#include "converter/pipeline/job_wiring.h"
#include "converter/records/conversion_result_json.h"
#include "converter/runner/multisize_job.h"
#include "converter/runner/progress_reporter.h"
#include "converter/runner/source_keys.h"
#include "converter/state/converter_state.h"

namespace korvane {

MultiSizeBodyOutcome convert_multisize_body(ConverterState& state, platform::EventEmitter& emitter,
                                            const MultiSizeRequest& request) {
  // First local, so destroyed last: the converter stays claimed until the job context and the
  // picture reference are gone.
  std::optional<ConversionSlot> slot = ConversionSlot::take(state);
  if (!slot) return std::string("A conversion is already in progress");
  const auto start = std::chrono::steady_clock::now();

  const OnConflict policy = request.onConflict.value_or(OnConflict::Rename);
  if (auto failed = create_output_folder(request.outputDir)) return std::move(*failed);
  const std::filesystem::path input(request.inputPath);
  Result<std::shared_ptr<const LoadedImage>> image = load_input_cached(state, input, true);
  if (!image.ok()) return error_user_text(image.error());
  // Read here because the picture pointer is moved into the setup below and is empty afterwards;
  // the sides are taken before that move for the same reason.
  const std::uint64_t source_size = image.value()->size;

  MultiSizeJobSetup setup;
  setup.source_width = image.value()->decoded.picture.width();
  setup.source_height = image.value()->decoded.picture.height();
  setup.image = std::move(image.value());
  setup.input_path = input;
  setup.on_conflict = policy;
  setup.source_keys = source_key_set(input);
  const std::string stem = multisize_stem(input);
  // One claims object serves the whole loop, so each planning call sees what earlier sizes
  // recorded in it.
  RunClaims claims;
  for (std::size_t i = 0; i < request.sizes.size(); ++i) {
    // Names and slots grow together: index i means the same requested size in both.
    setup.size_names.push_back(request.sizes[i].name);
    setup.slots.emplace_back(plan_size_output(request, i, stem, policy, setup.source_keys, claims));
  }
  setup.is_paused = [&state] { return is_paused(state); };
  setup.is_cancelled = [&state] { return is_cancel_requested(state); };
  // Declared outside the block below, so that it outlives the context holding the sink made from
  // it.
  ProgressEvents events(emitter);
  setup.progress = multisize_progress_sink(events);
  wire_multisize_setup(setup);

  MultiSizeSummary summary;
  {
    MultiSizeJobContext context(std::move(setup));
    MultiSizeJobOutcome outcome = run_multisize(context);
    // The time runs from the claim, so it includes making the folder, decoding and planning.
    summary = multisize_summary(std::move(outcome), source_size, std::chrono::steady_clock::now() - start);
    // The context goes here, giving back every output name no job took and the picture.
  }
  add_to_session_totals(state, summary.totalBytesSaved, summary.successful.size());
  return summary;
}

CommandReply convert_multisize(ConverterState& state, platform::EventEmitter& emitter,
                               const MultiSizeRequest& request) {
  if (auto refusal = validate_output_folder(request.outputDir)) return CommandReply::error(std::move(*refusal));
  // The slot is local to the body, so the converter is free again before the completion event goes
  // out.
  CommandReply reply = run_blocking_command([&] {
    MultiSizeBodyOutcome outcome = convert_multisize_body(state, emitter, request);
    if (auto* text = std::get_if<std::string>(&outcome)) return CommandReply::error(std::move(*text));
    return CommandReply::value(write_multisize_summary_json(std::get<MultiSizeSummary>(outcome)));
  });
  // The page learns a failure's text from the reply alone.
  emit_conversion_complete(emitter, reply.ok() ? reply.text() : std::string("null"));
  return reply;
}

}  // namespace korvane
