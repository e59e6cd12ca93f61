#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "cli/command_spec.h"
#include "cli/styled_text.h"
#include "cli/value_parsers.h"
#include "platform/std_streams.h"

namespace korvane::cli {

// One value as the grammar read it: a flag's presence, raw path bytes, a number, a format
// or a box size.
using ArgValue = std::variant<std::monostate, std::string, std::int64_t, OutputFormat, BoxSize>;

// A command the parser accepted, with the values given for its arguments (by argument id,
// in command-line order) and the subcommand that followed, if any.
struct ParsedCommand {
  const CommandSpec* spec = nullptr;
  std::map<std::string, std::vector<ArgValue>> values;
  std::unique_ptr<ParsedCommand> subcommand;

  bool has(const std::string& id) const { return values.count(id) != 0; }
  const ArgValue* first(const std::string& id) const;
};

// What the parser answers instead of a parse result: help, the version line, or an error,
// each with its stream and exit status.
struct ParserOutcome {
  StyledText text;
  platform::StdStream stream = platform::StdStream::Err;
  int status = 2;
};

using ParseAnswer = std::variant<ParsedCommand, ParserOutcome>;

// Parses the arguments that follow the program name against a grammar that carries the
// parser's standard features (with_standard_features). `program_name` is shown in usage
// lines. The grammar must outlive the result.
ParseAnswer parse_arguments(const CommandSpec& root, const std::string& program_name,
                            const std::vector<std::string>& args);

}  // namespace korvane::cli
