#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "converter/errors/app_error.h"
#include "converter/output/name_reservation.h"
#include "converter/paths/path_keys.h"
#include "converter/records/conversion_options.h"
#include "converter/records/on_conflict.h"

namespace korvane {

// The output of one input, reserved, with the input's source key set.
struct SinglePlanReserved {
  ReservedOutput output;
  PathKeySet source_keys;
};
// Nothing to write: "Output file already exists: <path>".
struct SinglePlanSkip {
  std::string reason;
};
struct SinglePlanFailed {
  AppError error;
};
using SingleOutputPlan = std::variant<SinglePlanReserved, SinglePlanSkip, SinglePlanFailed>;

// Plans the output of one conversion to a requested path: checks the resize mode, refuses a
// path that is an existing folder ("Output path resolves to a directory, expected a file:
// <quoted path>"), builds the input's source key set and reserves the name (the requested
// path, or the first free numbered sibling under rename; never a source). The search starts
// at number `start` (0: the requested path itself).
SingleOutputPlan plan_single_output(const std::filesystem::path& input, const std::filesystem::path& output,
                                    const ConversionOptions& options, OnConflict policy, std::uint32_t start = 0);

}  // namespace korvane
