#pragma once

#include <filesystem>

#include "cli/cli_services.h"
#include "cli/console.h"

namespace korvane::cli {

// The body of `info`: prints the six fact lines of the picture on standard output and
// returns 0, or one error line on standard error and returns 1.
int run_info(const std::filesystem::path& input, const CliServices& services, CliConsole& console);

}  // namespace korvane::cli
