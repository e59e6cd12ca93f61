#pragma once

#include <string>
#include <vector>

#include "cli/cli_services.h"
#include "cli/console.h"

namespace korvane::cli {

// Runs korvane-cli with the process's raw arguments and returns its exit status (0, 1 or 2).
// It never ends the process itself.
int run_cli(int argc, char** argv);

// Where a run prints and what it converts with; whether the parser's own messages are
// coloured on each stream.
struct CliEnvironment {
  const CliServices& services;
  CliConsole& console;
  bool colour_out = false;
  bool colour_err = false;
};

// The whole run over raw argument bytes (the first is the program path).
int run_cli_with(const std::vector<std::string>& argv, const CliEnvironment& environment);

}  // namespace korvane::cli
