/*
 * Lists the output paths a batch would use, without converting anything. The command checks the
 * folders and bounds the limit, then the guarded body walks the inputs in order, reserves a name
 * for each, writes the pair as JSON and releases the reservation. The source keys and the claims
 * are shared by all inputs of one plan.
 */
#include "converter/commands/plan_batch_outputs.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <variant>

#include "converter/commands/batch_planning.h"
#include "converter/commands/output_path_checks.h"
#include "converter/info/internal_failure_guard.h"
#include "converter/output/name_template.h"
#include "converter/pixels/size/target_size.h"
#include "json/writer.h"

namespace korvane {
namespace {

// One identity key per input (each folder resolved once): no output is planned over an
// input.
PathKeySet plan_source_keys(const std::vector<std::string>& inputs) {
  PathKeySet keys;
  keys.reserve(inputs.size());
  CanonicalFolderMemo memo;
  for (const std::string& input : inputs) keys.insert(path_identity_key(std::filesystem::path(input), memo));
  return keys;
}

Result<std::string> run_plan(const BatchConversionRequest& request, std::size_t limit) {
  // The resize is common to all inputs, so a bad one ends the plan before any name is reserved.
  KV_TRY(validate_resize_mode(request.options.resize));
  const NameTemplate name_template = prepare_name_template(request);
  const OnConflict policy = request.conflict_policy();
  const PathKeySet sources = plan_source_keys(request.inputPaths);
  // Declared outside the loop so that later inputs see the names earlier ones claimed, even after
  // those reservations were released.
  RunClaims claims;

  json::Writer w;
  w.begin_array();
  std::size_t planned = 0;
  // The limit counts entries written, not inputs tried: with a limit of 5 and two skipped inputs,
  // the loop goes on to the seventh.
  for (std::size_t i = 0; i < request.inputPaths.size() && planned < limit; ++i) {
    BatchOutputSlot::Value slot = plan_batch_input(name_template, i, policy, sources, claims);
    auto* reserved = std::get_if<ReservedOutput>(&slot);
    if (reserved == nullptr) continue;  // skipped or not plannable: no entry
    w.begin_object();
    w.key("inputPath");
    w.string(request.inputPaths[i]);
    w.key("outputPath");
    // The path must be written before the reservation is moved away below.
    w.string(reserved->path().native());
    w.end_object();
    ++planned;
    // Shown, not kept: the name stays claimed for this plan only.
    release_reserved_output(std::move(*reserved));
  }
  w.end_array();
  return w.take();
}

}  // namespace

std::size_t effective_plan_limit(std::optional<std::uint64_t> limit) {
  if (!limit) return kDefaultPlanLimit;
  // Clamped while still 64 bits wide, so narrowing cannot wrap a huge value: 0 becomes 1 and 1000
  // becomes 200.
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(*limit, 1, kLargestPlanLimit));
}

ConversionOutcome plan_batch_outputs_body(const BatchConversionRequest& request, std::size_t limit) {
  return outcome_of(run_guarded([&] { return run_plan(request, limit); }));
}

CommandReply plan_batch_outputs(const PlanBatchOutputsArgs& args) {
  if (auto refusal = validate_batch_request_paths(args.request)) return CommandReply::error(std::move(*refusal));
  const std::size_t limit = effective_plan_limit(args.limit);
  return run_blocking_command([&] { return plan_batch_outputs_body(args.request, limit); });
}

}  // namespace korvane
