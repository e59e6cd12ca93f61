#include "cli/cli_services.h"

namespace korvane::cli {

bool never_cancelled() { return false; }

CliServices real_cli_services() {
  CliServices services;
  // The one-file conversion and the picture-facts reader are wired here once they exist;
  // until then every file fails with this sentence.
  services.convert = [](const std::filesystem::path&, const std::filesystem::path&, const ConversionOptions&,
                        OnConflict, const CancelCheck&) -> PathOutcome {
    return AppError::message("Converting is not available in this build");
  };
  services.info = [](const std::filesystem::path&) -> Result<ImageInfo> {
    return AppError::message("Reading picture facts is not available in this build");
  };
  return services;
}

}  // namespace korvane::cli
