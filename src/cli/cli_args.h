#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/arg_parser.h"
#include "cli/cli_grammar.h"
#include "cli/value_parsers.h"
#include "converter/records/conversion_options.h"

namespace korvane::cli {

// The parse result of `convert`. Paths keep the bytes typed on the command line.
struct ConvertArgs {
  std::vector<std::filesystem::path> paths;
  std::optional<std::filesystem::path> out_dir;
  bool recursive = false;
  bool overwrite = false;
  std::optional<OutputFormat> format;
  std::uint8_t quality = kDefaultQuality;
  std::uint8_t speed = kDefaultSpeed;
  bool lossless = false;
  bool keep_metadata = false;
  std::optional<std::uint32_t> max_dim;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<BoxSize> fit;
  std::optional<BoxSize> exact;
  std::optional<std::uint32_t> percent;
  std::optional<BoxSize> cover;
  bool no_upscale = false;
};

// The parse result of `info`: its one path, as typed.
struct InfoArgs {
  std::filesystem::path input;
};

// A successful parse holds exactly one subcommand.
struct Cli {
  std::variant<ConvertArgs, InfoArgs> command;
};

using CliParse = std::variant<Cli, ParserOutcome>;

// Parses the arguments after the program name against korvane-cli's grammar.
CliParse parse_cli(const std::string& program_name, const std::vector<std::string>& args);

// The name usage lines show: the last component of argv[0] when it is valid UTF-8,
// otherwise "korvane-cli".
std::string program_name_from_argv0(std::string_view argv0);

}  // namespace korvane::cli
