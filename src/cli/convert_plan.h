#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "cli/cli_args.h"
#include "converter/records/conversion_options.h"

namespace korvane::cli {

// One planned conversion: the source and the output path, in conversion order.
struct ConvertJob {
  std::filesystem::path source;
  std::filesystem::path output;
};

struct ConvertPlan {
  std::vector<ConvertJob> jobs;
  std::vector<std::string> warnings;  // printed before the first job
  OutputFormat format = OutputFormat::Avif;
};

// A planning failure ends the run before anything is converted. A usage error is followed by
// the syntax hint and gives status 2; "No images found ..." gives status 1.
struct PlanFailure {
  std::string text;
  bool usage_error = true;
};

// Decides between the two-path form and the general form, settles the format, expands
// folders and plans one job per picture.
std::variant<ConvertPlan, PlanFailure> plan_convert_jobs(const ConvertArgs& args);

// The one set of options a run converts with.
ConversionOptions conversion_options_for(const ConvertArgs& args, OutputFormat format);

}  // namespace korvane::cli
