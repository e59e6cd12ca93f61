/*
 * Turns raw argument strings into a typed Cli value that the rest of the program can use without
 * knowing the grammar. parse_cli runs the parser, passes help, version and error outcomes straight
 * through, and copies an accepted command into ConvertArgs or InfoArgs. The copying looks values
 * up by the id strings set in the grammar, so a renamed id must change in both places or its value
 * reads as absent.
 */
#include "cli/cli_args.h"

#include "cli/cli_grammar.h"
#include "cli/standard_features.h"
#include "text/utf8.h"

namespace korvane::cli {
namespace {

// Built on the first call and kept for the life of the process, because ParsedCommand holds
// pointers into the grammar.
const CommandSpec& completed_grammar() {
  static const CommandSpec grammar = with_standard_features(build_cli_command());
  return grammar;
}

// Gives nullopt both when the id is absent and when its value has another type, so asking for the
// wrong type looks like an option that was not given.
template <typename T>
std::optional<T> value_of(const ParsedCommand& parsed, const std::string& id) {
  const ArgValue* value = parsed.first(id);
  if (value == nullptr) return std::nullopt;
  if (const T* typed = std::get_if<T>(value)) return *typed;
  return std::nullopt;
}

// The narrowing loses nothing because the grammar limits these numbers: 0 to 65535 for max_dim, 1
// to 65535 for width and height, 1 to 1000 for percent.
std::optional<std::uint32_t> u32_of(const ParsedCommand& parsed, const std::string& id) {
  const auto number = value_of<std::int64_t>(parsed, id);
  if (!number) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

// Works only on values of Path arguments; std::get throws when the variant holds another type.
std::filesystem::path path_of(const ArgValue& value) {
  return std::filesystem::path(std::get<std::string>(value));
}

ConvertArgs convert_args_of(const ParsedCommand& parsed) {
  ConvertArgs args;
  if (const auto found = parsed.values.find("paths"); found != parsed.values.end()) {
    for (const ArgValue& value : found->second) args.paths.push_back(path_of(value));
  }
  if (const ArgValue* out_dir = parsed.first("out_dir")) args.out_dir = path_of(*out_dir);
  args.recursive = parsed.has("recursive");
  args.overwrite = parsed.has("overwrite");
  args.format = value_of<OutputFormat>(parsed, "format");
  // The grammar's ranges keep both within 8 bits.
  if (const auto quality = value_of<std::int64_t>(parsed, "quality")) args.quality = static_cast<std::uint8_t>(*quality);
  if (const auto speed = value_of<std::int64_t>(parsed, "speed")) args.speed = static_cast<std::uint8_t>(*speed);
  args.lossless = parsed.has("lossless");
  args.keep_metadata = parsed.has("keep_metadata");
  args.max_dim = u32_of(parsed, "max_dim");
  args.width = u32_of(parsed, "width");
  args.height = u32_of(parsed, "height");
  args.fit = value_of<BoxSize>(parsed, "fit");
  args.exact = value_of<BoxSize>(parsed, "exact");
  args.percent = u32_of(parsed, "percent");
  args.cover = value_of<BoxSize>(parsed, "cover");
  args.no_upscale = parsed.has("no_upscale");
  return args;
}

}  // namespace

CliParse parse_cli(const std::string& program_name, const std::vector<std::string>& args) {
  ParseAnswer answer = parse_arguments(completed_grammar(), program_name, args);
  if (auto* outcome = std::get_if<ParserOutcome>(&answer)) return std::move(*outcome);
  const ParsedCommand& top = std::get<ParsedCommand>(answer);
  // A subcommand is required, so a successful parse always carries one.
  const ParsedCommand& sub = *top.subcommand;
  // The grammar marks input as required, so first() has a value to dereference. Any other
  // subcommand is read as convert, so a new one needs its own branch before the last return.
  if (sub.spec->name == "info") return Cli{InfoArgs{path_of(*sub.first("input"))}};
  return Cli{convert_args_of(sub)};
}

std::string program_name_from_argv0(std::string_view argv0) {
  // The last component, ignoring trailing separators; "." and ".." name no program.
  while (!argv0.empty() && argv0.back() == '/') argv0.remove_suffix(1);
  // "/usr/bin/tool/" has become "/usr/bin/tool" here and gives "tool"; "tool" has no slash and is
  // used whole; "/" has become empty and gives kCliName.
  const std::size_t slash = argv0.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || !text::is_valid_utf8(last)) return kCliName;
  return std::string(last);
}

}  // namespace korvane::cli
