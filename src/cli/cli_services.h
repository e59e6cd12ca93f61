#pragma once

#include <filesystem>
#include <functional>

#include "cli/interim_records.h"
#include "converter/errors/result.h"
#include "converter/records/conversion_options.h"

namespace korvane::cli {

// What korvane-cli needs of the converter: the conversion of one file to a chosen path,
// and the facts of one picture. Tests hand in fakes; the program uses real_cli_services().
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
