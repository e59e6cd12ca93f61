#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "converter/errors/app_error.h"
#include "converter/output/name_reservation.h"
#include "converter/paths/path_keys.h"
#include "converter/records/conversion_options.h"
#include "converter/records/requests.h"
#include "converter/runner/multisize_job.h"

namespace korvane {

// The resize of one size: "cover" for both sides with mode cover, "fitWithin" for both
// sides otherwise, "width" or "height" for one side, "none" for neither.
ResizeMode size_resize_mode(const SizeSpec& size);

// The request's options with the size's geometry, and its quality when it gives one.
ConversionOptions size_options(const ConversionOptions& request_options, const SizeSpec& size);

// A suffix that could leave the file name or the folder is refused: "Invalid filename suffix
// {quoted}: it may not contain / \ : * ? " < > |" (also for control characters).
std::optional<AppError> check_size_suffix(std::string_view suffix);

// The stem of every size's file name: the input's file stem when it is UTF-8 and not empty,
// else "output".
std::string multisize_stem(const std::filesystem::path& input);

// The folder of size `index`: outputDir, or with a sub-folder per size outputDir joined with
// the size's name made safe, "size-{index + 1}" when nothing of the name is left.
std::filesystem::path size_folder(const MultiSizeRequest& request, std::size_t index);

// Plans size `index` and reserves its output into the run's claimed set: Reserved (with the
// size's options), Skip or PlanError.
MultiSizeOutputSlot::Value plan_size_output(const MultiSizeRequest& request, std::size_t index, std::string_view stem,
                                            OnConflict policy, const PathKeySet& sources, RunClaims& claims);

}  // namespace korvane
