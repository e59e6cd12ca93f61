#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::cli {

// How an argument's values are read.
enum class ValueKind : std::uint8_t {
  Flag,     // takes no value
  Path,     // raw bytes, never empty
  Integer,  // decimal, checked against [min, max]
  Format,   // one output-format name (aliases accepted, not shown)
  BoxSize,  // WIDTHxHEIGHT
  Help,     // the parser's own -h / --help
  Version,  // the parser's own -V / --version
};

// One argument of a command: a positional (no switches) or an option or flag.
struct ArgSpec {
  std::string id;
  char short_name = 0;         // 0 when there is none
  std::string long_name;       // empty for positionals
  std::string value_name;      // PATH, DIR, QUALITY, ...
  ValueKind kind = ValueKind::Flag;
  std::int64_t min = 0;        // Integer only
  std::int64_t max = 0;
  std::string default_text;    // shown as [default: ...]; empty when none
  std::string help;
  std::string long_help;       // empty when the short help serves both
  bool required = false;
  bool multiple = false;       // a positional that collects one or more values

  bool positional() const { return long_name.empty() && short_name == 0; }
  bool takes_value() const { return kind != ValueKind::Flag && kind != ValueKind::Help && kind != ValueKind::Version; }
};

// At most one member of a group may be given.
struct ArgGroupSpec {
  std::string id;
  std::vector<std::string> members;
};

// A command of the grammar with its subcommands.
struct CommandSpec {
  std::string name;
  std::string version;          // the top level only; empty elsewhere
  std::string about;
  std::string long_about;       // empty when the about serves both helps
  std::string after_help;
  std::string after_long_help;  // empty when after_help serves both helps
  std::vector<ArgSpec> args;
  std::vector<ArgGroupSpec> groups;
  std::vector<CommandSpec> subcommands;
  bool subcommand_required = false;
  bool help_when_called_without_arguments = false;
  bool is_help_command = false;  // the parser's own `help` subcommand

  const CommandSpec* find_subcommand(std::string_view wanted) const;
  const ArgSpec* find_arg(std::string_view wanted_id) const;
};

}  // namespace korvane::cli
