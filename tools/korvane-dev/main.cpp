/*
 * Starts the tool and hands control to one subcommand. The command files register themselves in a
 * shared table before main runs, and main compares its first argument with the names there, passes
 * on the remaining arguments and returns the command's status. A missing or unknown command prints
 * the usage and gives 2.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dev_command.h"

namespace korvane::dev {

namespace {
std::vector<DevCommand>& registry() {
  // A local static is built on first use, so registrations that run during static initialization
  // find the vector ready, whichever source file is initialized first.
  static std::vector<DevCommand> commands;
  return commands;
}
}  // namespace

DevCommandRegistration::DevCommandRegistration(DevCommand command) { registry().push_back(command); }

const std::vector<DevCommand>& dev_commands() { return registry(); }

}  // namespace korvane::dev

namespace {

void print_usage(std::FILE* stream) {
  std::fprintf(stream, "usage: korvane-dev <command> [arguments]\n\ncommands:\n");
  for (const auto& command : korvane::dev::dev_commands()) std::fprintf(stream, "  %s\n", command.usage);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
    print_usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const auto& command : korvane::dev::dev_commands()) {
    if (std::strcmp(command.name, argv[1]) != 0) continue;
    const std::vector<std::string> args(argv + 2, argv + argc);
    const int status = command.run(args);
    std::fflush(stdout);
    return status;
  }
  std::fprintf(stderr, "korvane-dev: unknown command '%s'\n", argv[1]);
  print_usage(stderr);
  return 2;
}
