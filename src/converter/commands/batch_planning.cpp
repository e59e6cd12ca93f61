#include "converter/commands/batch_planning.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "converter/runner/job_support.h"
#include "converter/runner/run_parallel.h"
#include "converter/runner/source_keys.h"

namespace korvane {

namespace {

// Inputs examined together by one planning thread.
constexpr std::size_t kPlanningChunk = 2048;
// Planning threads at most: beyond a handful they only wait for each other, on the process's
// heap as it grows and on the output folder's lock in the kernel.
constexpr unsigned kPlanningThreads = 8;

BatchOutputSlot::Value reserved_slot(ReservationOutcome outcome) {
  if (outcome.reserved()) return std::move(outcome.reservation());
  if (outcome.skipped()) return SlotSkip{std::move(outcome.skip().message)};
  return SlotPlanError{std::move(outcome.error())};
}

}  // namespace

BatchOutputSlot::Value plan_batch_input(const NameTemplate& name_template, std::size_t index, OnConflict policy,
                                        const PathKeySet& sources, RunClaims& claims) {
  Result<std::filesystem::path> wanted = plan_batch_output_path(name_template, index);
  if (!wanted.ok()) return SlotPlanError{std::move(wanted.error())};
  return reserved_slot(reserve_output_name(wanted.value(), 0, policy, sources, claims.names, claims.folders));
}

BatchPlan plan_batch(const NameTemplate& name_template, OnConflict policy) {
  const std::vector<std::string> no_inputs;
  const std::vector<std::string>& inputs =
      name_template.request != nullptr ? name_template.request->inputPaths : no_inputs;
  const std::size_t count = inputs.size();
  // In chunks on several threads: each chunk's source keys, and each input's wanted name with
  // what is on disk there.
  struct Wanted {
    std::optional<Result<std::filesystem::path>> path;
    std::optional<OutputCandidate> first;
  };
  std::vector<Wanted> wanted(count);
  const std::size_t chunks = (count + kPlanningChunk - 1) / kPlanningChunk;
  std::vector<PathKeySet> source_parts(chunks);
  ParallelRunSetup threads = system_parallel_setup();
  if (threads.processors == 0 || threads.processors > kPlanningThreads) threads.processors = kPlanningThreads;
  run_parallel(
      chunks,
      [&](std::uint64_t chunk) {
        CanonicalFolderMemo folders;
        const std::size_t end = std::min(count, (chunk + 1) * kPlanningChunk);
        for (std::size_t i = chunk * kPlanningChunk; i < end; ++i) {
          add_source_keys(source_parts[chunk], std::filesystem::path(inputs[i]), folders);
          wanted[i].path = plan_batch_output_path(name_template, i);
          if (wanted[i].path->ok()) wanted[i].first = examine_output_candidate(wanted[i].path->value(), folders);
        }
      },
      threads);

  BatchPlan plan;
  plan.source_keys.reserve(2 * count);
  for (PathKeySet& part : source_parts) plan.source_keys.merge(part);

  // The reservations in input order, so the earlier input keeps a name two of them want.
  RunClaims claims;
  claims.names.reserve(count);
  plan.slots.reserve(count);
  for (Wanted& input : wanted) {
    if (!input.path) {
      // A chunk that did not run (its worker faulted).
      plan.slots.emplace_back(SlotPlanError{internal_failure_error("output planning stopped")});
    } else if (!input.path->ok()) {
      plan.slots.emplace_back(SlotPlanError{std::move(input.path->error())});
    } else {
      plan.slots.emplace_back(
          reserved_slot(reserve_output_name(input.path->value(), 0, policy, plan.source_keys, claims.names,
                                            claims.folders, input.first ? &*input.first : nullptr)));
    }
  }
  return plan;
}

}  // namespace korvane
