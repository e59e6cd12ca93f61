#include "cli/cli_services.h"

#include "converter/info/load_input.h"

namespace korvane::cli {

bool never_cancelled() { return false; }

CliServices real_cli_services() {
  CliServices services;
  // One conversion at a time: each may use the whole machine for its encoder.
  services.convert = [](const std::filesystem::path& source, const std::filesystem::path& target,
                        const ConversionOptions& options, OnConflict policy, const CancelCheck& cancel) {
    return convert_to_path(source, target, options, policy, cancel, EncoderThreads::single_job());
  };
  services.info = [](const std::filesystem::path& input) { return read_image_info_guarded(input); };
  return services;
}

}  // namespace korvane::cli
