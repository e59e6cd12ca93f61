#include "cli/cli_entry.h"

int main(int argc, char** argv) { return korvane::cli::run_cli(argc, argv); }
