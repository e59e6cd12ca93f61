#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "converter/commands/command_frame.h"
#include "converter/records/requests.h"

namespace korvane {

// The arguments of plan_batch_outputs, by their JSON keys.
struct PlanBatchOutputsArgs {
  BatchConversionRequest request;
  std::optional<std::uint64_t> limit;  // none: absent or null
};

inline constexpr std::size_t kDefaultPlanLimit = 5;
inline constexpr std::size_t kLargestPlanLimit = 200;

// How many outputs a plan shows: 5 without `limit`, else `limit` held to 1..200.
std::size_t effective_plan_limit(std::optional<std::uint64_t> limit);

// The body of plan_batch_outputs: plans the first inputs exactly as a batch started now
// would (same template, policy, sources and claimed names, and names that running
// conversions hold passed over), up to the limit, giving every reservation back at once.
// Replies [{"inputPath":…,"outputPath":…},…] in input order; inputs that cannot be planned
// or would be skipped have no entry. Only an invalid resize fails the whole plan.
ConversionOutcome plan_batch_outputs_body(const BatchConversionRequest& request, std::size_t limit);

// The command: the request's folders are checked first (a refusal is the reply), then the
// body runs through the frame.
CommandReply plan_batch_outputs(const PlanBatchOutputsArgs& args);

}  // namespace korvane
