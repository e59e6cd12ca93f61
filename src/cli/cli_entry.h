#pragma once

namespace korvane::cli {

// Runs korvane-cli with the process's raw arguments and returns its exit status (0, 1 or 2).
int run_cli(int argc, char** argv);

}  // namespace korvane::cli
