#pragma once

#include <filesystem>
#include <functional>

#include "converter/errors/result.h"
#include "converter/info/image_info.h"
#include "converter/pipeline/convert_to_path.h"
#include "converter/records/conversion_options.h"
#include "converter/records/on_conflict.h"
#include "converter/runner/cancel_check.h"

namespace korvane::cli {

// What korvane-cli needs of the converter: the conversion of one file to a chosen path
// (convert_to_path), and the facts of one picture (read_image_info_guarded). Tests hand in
// fakes; the program uses real_cli_services().
struct CliServices {
  std::function<PathOutcome(const std::filesystem::path& source, const std::filesystem::path& target,
                            const ConversionOptions& options, OnConflict policy, const CancelCheck& cancel)>
      convert;
  std::function<Result<ImageInfo>(const std::filesystem::path& input)> info;
};

// The converter's own functions behind the two seams.
CliServices real_cli_services();

// The cancellation check of a command-line run: nothing cancels it.
bool never_cancelled();

}  // namespace korvane::cli
