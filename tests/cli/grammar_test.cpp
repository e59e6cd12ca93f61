/*
 * Checks how the command line is read, without starting the program or touching a file. An
 * argument list goes through parse_cli, which gives either a parsed command or an outcome with a
 * status and an output stream. One helper unwraps the arguments of `convert`, the other keeps just
 * the status, and tests that need the stream or the `info` command look at the result themselves.
 * Rejected command lines end with status 2 on standard error, while help and version end with 0 on
 * standard output.
 */
#include <gtest/gtest.h>

#include "cli/cli_args.h"
#include "cli/cli_grammar.h"

namespace korvane::cli {
namespace {

// Puts "convert" in front, so callers pass only what follows it. Errors and help alike come back
// as nullopt; use status_of to tell them apart.
std::optional<ConvertArgs> convert_args(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"convert"};
  all.insert(all.end(), args.begin(), args.end());
  CliParse parsed = parse_cli("korvane-cli", all);
  if (!std::holds_alternative<Cli>(parsed)) return std::nullopt;
  return std::get<ConvertArgs>(std::get<Cli>(parsed).command);
}

int status_of(const std::vector<std::string>& args) {
  CliParse parsed = parse_cli("korvane-cli", args);
  if (const auto* outcome = std::get_if<ParserOutcome>(&parsed)) return outcome->status;
  // No expected status is negative, so -1 cannot be mistaken for a parser outcome.
  return -1;  // parsed
}

TEST(Grammar, DefaultsOfConvert) {
  const auto args = convert_args({"photo.png", "--format", "webp"});
  ASSERT_TRUE(args);
  EXPECT_EQ(args->paths, std::vector<std::filesystem::path>{"photo.png"});
  EXPECT_EQ(args->format, OutputFormat::Webp);
  EXPECT_EQ(args->quality, 80);
  EXPECT_EQ(args->speed, 6);
  EXPECT_FALSE(args->out_dir || args->max_dim || args->width || args->height || args->fit || args->exact ||
               args->percent || args->cover);
  EXPECT_FALSE(args->recursive || args->overwrite || args->lossless || args->keep_metadata || args->no_upscale);
  // These texts have to agree with the 80 and 6 filled in above; a new default must change both.
  EXPECT_EQ(default_quality_text(), "80");
  EXPECT_EQ(default_speed_text(), "6");
}

TEST(Grammar, OptionsAndPathsInAnyOrder) {
  // "-rq75" is -r and -q 75 in one word, and "-s=9" attaches a value with an equals sign. Paths
  // stand between the options and must keep their order.
  const auto args = convert_args({"a.jpg", "--out-dir", "web", "b.jpg", "-f", "avif", "c.png", "-rq75", "-s=9",
                                  "--fit=1920x1920", "--lossless", "--keep-metadata", "--overwrite", "--no-upscale"});
  ASSERT_TRUE(args);
  EXPECT_EQ(args->paths, (std::vector<std::filesystem::path>{"a.jpg", "b.jpg", "c.png"}));
  EXPECT_EQ(args->out_dir, std::filesystem::path("web"));
  EXPECT_TRUE(args->recursive && args->lossless && args->keep_metadata && args->overwrite && args->no_upscale);
  EXPECT_EQ(args->quality, 75);
  EXPECT_EQ(args->speed, 9);
  EXPECT_EQ(args->fit, (BoxSize{1920, 1920}));
}

TEST(Grammar, DoubleDashMakesTheRestPaths) {
  // After "--" even "--help" is a path: it prints no help, and "-q" asks for no value.
  const auto args = convert_args({"-f", "png", "--", "-q", "--help"});
  ASSERT_TRUE(args);
  EXPECT_EQ(args->paths, (std::vector<std::filesystem::path>{"-q", "--help"}));
}

TEST(Grammar, PathBytesPassThroughUnchanged) {
  const std::string raw = "caf\xe9-\xff.png";  // not UTF-8
  const auto args = convert_args({raw, "-o", "out\xfe", "-f", "png"});
  ASSERT_TRUE(args);
  // Compared through native(), which gives the stored bytes; a conversion to UTF-8 on the way
  // would change or reject them.
  EXPECT_EQ(args->paths.at(0).native(), raw);
  EXPECT_EQ(args->out_dir->native(), "out\xfe");
  CliParse info = parse_cli("korvane-cli", {"info", raw});
  ASSERT_TRUE(std::holds_alternative<Cli>(info));
  EXPECT_EQ(std::get<InfoArgs>(std::get<Cli>(info).command).input.native(), raw);
}

TEST(Grammar, RangesOfTheNumbers) {
  struct Case {
    std::vector<std::string> args;
    bool accepted;
  };
  // Both edges of a range are tried where it matters, as with 65535 and 65536. Zero is valid for
  // --max-dim but not for --width, "0x10" is a box of width 0, and format names are matched with
  // their case.
  const Case cases[] = {
      {{"--quality", "100"}, true},  {{"--quality", "1"}, true},    {{"--quality", "101"}, false},
      {{"--quality", "0"}, false},   {{"--quality", "high"}, false}, {{"--speed", "10"}, true},
      {{"--speed", "11"}, false},    {{"--speed", "0"}, false},     {{"--max-dim", "0"}, true},
      {{"--max-dim", "65535"}, true}, {{"--max-dim", "65536"}, false}, {{"--width", "0"}, false},
      {{"--width", "65535"}, true},  {{"--width", "65536"}, false}, {{"--height", "0"}, false},
      {{"--percent", "1000"}, true}, {{"--percent", "1001"}, false}, {{"--percent", "0"}, false},
      {{"--fit", "0x10"}, false},    {{"--cover", "1x1"}, true},    {{"--exact", "800x600"}, true},
      {{"--format", "jpeg"}, true},  {{"--format", "JPG"}, false},  {{"--format", "tif"}, false},
      {{"--quality", "\xff"}, false}, {{"--fit", "1x1\xff"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"a.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(convert_args(args).has_value(), c.accepted) << c.args[0] << " " << c.args[1];
  }
  EXPECT_EQ(convert_args({"a.png", "--format", "jpeg"})->format, OutputFormat::Jpg);
  // An explicit 0 is kept as the value given.
  EXPECT_EQ(convert_args({"a.png", "--max-dim", "0"})->max_dim, 0u);
}

TEST(Grammar, AtMostOneResizeOption) {
  EXPECT_TRUE(convert_args({"a.png", "--fit", "10x10", "--no-upscale"}));
  // Options conflict by being present, whatever their value: "--max-dim 0" still excludes --width.
  // --width and --height exclude each other too.
  const std::vector<std::vector<std::string>> conflicts = {
      {"--fit", "10x10", "--cover", "10x10"}, {"--max-dim", "5", "--percent", "50"}, {"--width", "5", "--height", "5"},
      {"--max-dim", "0", "--width", "5"},     {"--exact", "1x1", "--percent", "5", "--cover", "2x2"}};
  for (const auto& extra : conflicts) {
    std::vector<std::string> args = {"convert", "a.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    // Elements 0 and 2 are the first two option names, which is enough to identify the failing
    // row.
    EXPECT_EQ(status_of(args), 2) << extra[0] << " " << extra[2];
  }
}

TEST(Grammar, ParserFailuresEndWithStatusTwo) {
  const std::vector<std::vector<std::string>> failures = {
      {},                                          // no arguments: the short help on standard error
      {"convert"},                                 // paths are required
      {"info"},                                    // so is the input
      {"info", "a.png", "b.png"},                  // one input only
      {"convert", "a.png", "-q", "80", "-q", "70"},  // every option at most once
      {"convert", "a.png", "-r", "-r"},
      {"convert", "a.png", "-V"},                  // the version flag is the top level's only
      {"convert", "a.png", "--version"},
      {"convert", "a.png", "--recursive=yes"},
      {"convert", "a.png", "--quality"},           // a value missing
      {"convert", "a.png", "--quality", "--speed", "5"},
      {"convert", "a.png", "--out-dir="},
      {"convert", ""},
      {"convert", "a.png", "--colour"},
      {"convert", "a.png", "-x"},
      {"conver"},
      {"--format", "png"},
      {"help", "nothing"},
      {"--", "convert"},
  };
  for (const auto& args : failures) {
    CliParse parsed = parse_cli("korvane-cli", args);
    // The alternative is checked first because std::get throws on the wrong one. The message
    // guards against back() on the empty first row.
    ASSERT_TRUE(std::holds_alternative<ParserOutcome>(parsed)) << (args.empty() ? "" : args.back());
    const auto& outcome = std::get<ParserOutcome>(parsed);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.stream, platform::StdStream::Err);
  }
}

TEST(Grammar, HelpAndVersionGoToStandardOutput) {
  // In the last row --help wins over a --quality of 0, which would be refused on its own.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"-V"}, {"--version"}, {"help"}, {"help", "convert"}, {"convert", "-h"},
           {"info", "--help"}, {"convert", "a.png", "--help", "--quality", "0"}}) {
    CliParse parsed = parse_cli("korvane-cli", args);
    ASSERT_TRUE(std::holds_alternative<ParserOutcome>(parsed)) << args[0];
    EXPECT_EQ(std::get<ParserOutcome>(parsed).status, 0);
    EXPECT_EQ(std::get<ParserOutcome>(parsed).stream, platform::StdStream::Out);
  }
}

TEST(Grammar, ProgramNameIsTheLastComponentOfArgvZero) {
  EXPECT_EQ(program_name_from_argv0("/usr/local/bin/kv"), "kv");
  EXPECT_EQ(program_name_from_argv0("korvane-cli"), "korvane-cli");
  EXPECT_EQ(program_name_from_argv0("./build/korvane-cli"), "korvane-cli");
  // A name that is not UTF-8, like an empty one, falls back to the fixed program name.
  EXPECT_EQ(program_name_from_argv0("/opt/k\xff"), "korvane-cli");
  EXPECT_EQ(program_name_from_argv0(""), "korvane-cli");
}

TEST(Grammar, BuildingTwiceGivesTheSameGrammar) {
  const CommandSpec a = build_cli_command();
  const CommandSpec b = build_cli_command();
  ASSERT_EQ(a.subcommands.size(), b.subcommands.size());
  // Adding or removing an argument of the first subcommand means changing this count.
  EXPECT_EQ(a.subcommands[0].args.size(), 17u);
  for (std::size_t i = 0; i < a.subcommands[0].args.size(); ++i) {
    EXPECT_EQ(a.subcommands[0].args[i].id, b.subcommands[0].args[i].id);
    EXPECT_EQ(a.subcommands[0].args[i].help, b.subcommands[0].args[i].help);
  }
}

}  // namespace
}  // namespace korvane::cli
