/*
 * Runs the command line and flushes standard output before returning its status.
 */
#include <cstdio>

#include "cli/cli_entry.h"

int main(int argc, char** argv) {
  const int status = korvane::cli::run_cli(argc, argv);
  std::fflush(stdout);
  return status;
}
