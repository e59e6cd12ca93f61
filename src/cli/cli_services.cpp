#include "cli/cli_services.h"

#include "converter/info/load_input.h"

namespace korvane::cli {

bool never_cancelled() { return false; }

CliServices real_cli_services() {
  CliServices services;
  // The one-file conversion is wired here once it exists; until then every file fails
  // with this sentence.
  services.convert = [](const std::filesystem::path&, const std::filesystem::path&, const ConversionOptions&,
                        OnConflict, const CancelCheck&) -> PathOutcome {
    return AppError::message("Converting is not available in this build");
  };
  services.info = [](const std::filesystem::path& input) { return read_image_info_guarded(input); };
  return services;
}

}  // namespace korvane::cli
