/*
 * Reserves the output name for a single input and hands back a plan, a skip or a failure; the
 * option and folder checks run first, so a request refused by them never reaches the reservation.
 */
#include "converter/pipeline/single_output_plan.h"

#include <system_error>
#include <utility>

#include "converter/pixels/size/target_size.h"
#include "converter/runner/source_keys.h"

namespace korvane {

SingleOutputPlan plan_single_output(const std::filesystem::path& input, const std::filesystem::path& output,
                                    const ConversionOptions& options, OnConflict policy, std::uint32_t start) {
  if (Status valid = validate_resize_mode(options.resize); !valid.ok()) {
    return SinglePlanFailed{std::move(valid).error()};
  }
  // With an error code, is_directory answers false instead of throwing for a path it cannot
  // examine, and planning goes on.
  std::error_code ec;
  // From a start above 0 the requested path itself is no candidate.
  if (start == 0 && std::filesystem::is_directory(output, ec)) {
    return SinglePlanFailed{error_from_format_args("Output path resolves to a directory, expected a file: {}",
                                                   path_quoted_text(output.native()))};
  }
  PathKeySet keys = source_key_set(input);
  // Starts empty, as no other output is planned in this call.
  PathKeySet claimed;
  ReservationOutcome reserved = reserve_output_name(output, start, policy, keys, claimed);
  if (reserved.failed()) return SinglePlanFailed{std::move(reserved.error())};
  if (reserved.skipped()) return SinglePlanSkip{std::move(reserved.skip().message)};
  return SinglePlanReserved{std::move(reserved.reservation()), std::move(keys)};
}

}  // namespace korvane
