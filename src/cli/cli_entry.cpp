#include "cli/cli_entry.h"

#include <cstdio>
#include <cstring>

#include "version.h"

namespace korvane::cli {

int run_cli(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::printf("korvane-cli %s\n", kVersion);
    std::fflush(stdout);
    return 0;
  }
  std::fprintf(stderr, "korvane-cli: only --version is available in this build\n");
  return 2;
}

}  // namespace korvane::cli
