#pragma once

#include <cstdint>

#include "cli/cli_args.h"
#include "cli/cli_services.h"
#include "cli/console.h"

namespace korvane::cli {

// The body of `convert`: plans the jobs, converts them one after another through
// services.convert, reports each and ends with the summary. Status 0 when every job was
// converted, 1 when one failed or nothing was found, 2 after a usage error.
std::uint8_t run_convert(const ConvertArgs& args, const CliServices& services, CliConsole& console);

inline constexpr const char* kConvertSyntaxHint = "For the full syntax run: korvane-cli convert --help";

}  // namespace korvane::cli
