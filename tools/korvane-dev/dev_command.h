#pragma once

#include <string>
#include <vector>

namespace korvane::dev {

// A subcommand: receives the arguments after its name (raw bytes) and returns the exit status.
using DevCommandFn = int (*)(const std::vector<std::string>& args);

struct DevCommand {
  const char* name;
  const char* usage;  // one line shown by `korvane-dev help`
  DevCommandFn run;
};

// Registers a subcommand at start-up; define one static instance per command file.
struct DevCommandRegistration {
  explicit DevCommandRegistration(DevCommand command);
};

const std::vector<DevCommand>& dev_commands();

}  // namespace korvane::dev
