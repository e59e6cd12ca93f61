// Runs the built korvane-cli and compares standard output, standard error and the status
// with the expected texts exactly.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace korvane::test {
namespace {

namespace fs = std::filesystem;

// What one run must produce. The three fields are compared in full, so an empty text means that
// stream must stay silent.
struct Expected {
  int status;
  std::string out;
  std::string err;
};

// Puts the program path in front of args and passes the same two variables each time, so that
// NO_COLOR and TERM do not vary with the shell that runs the tests.
ProcessResult run_cli(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {cli_path().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, {{"NO_COLOR", ""}, {"TERM", "xterm"}});
}

// Runs the program once and makes three independent checks, so a wrong status still lets both
// texts be compared. The joined arguments are attached to each failure because many calls share
// one test.
void expect_run(const std::vector<std::string>& args, const Expected& expected) {
  const ProcessResult r = run_cli(args);
  std::string shown;
  for (const auto& a : args) shown += a + " ";
  EXPECT_EQ(r.status, expected.status) << shown;
  EXPECT_EQ(r.out, expected.out) << shown;
  EXPECT_EQ(r.err, expected.err) << shown;
}

// Expected help texts are files under cli/ in the test data. They are compared whole, so a change
// to an option's help needs the matching files changed too.
std::string golden(const std::string& name) { return read_file_text(test_data_path("cli/" + name)); }

// Same text as `-h`, but treated as an error: standard error and status 2 rather than standard
// output and 0.
TEST(CliGolden, WithoutArgumentsTheShortHelpGoesToStandardError) {
  expect_run({}, {2, "", golden("help.txt")});
}

// `-h` gives the short form, while `--help` and the `help` subcommand give the long one. `info`
// has a single form, so its three spellings share one file.
TEST(CliGolden, HelpTexts) {
  expect_run({"-h"}, {0, golden("help.txt"), ""});
  expect_run({"--help"}, {0, golden("help-long.txt"), ""});
  expect_run({"help"}, {0, golden("help-long.txt"), ""});
  expect_run({"convert", "-h"}, {0, golden("convert-help.txt"), ""});
  expect_run({"convert", "--help"}, {0, golden("convert-help-long.txt"), ""});
  expect_run({"help", "convert"}, {0, golden("convert-help-long.txt"), ""});
  expect_run({"help", "info"}, {0, golden("info-help.txt"), ""});
  expect_run({"info", "-h"}, {0, golden("info-help.txt"), ""});
  expect_run({"info", "--help"}, {0, golden("info-help.txt"), ""});
}

TEST(CliGolden, HelpOfTheHelpSubcommand) {
  expect_run({"help", "help"}, {0,
                                "Print this message or the help of the given subcommand(s)\n"
                                "\n"
                                "Usage: korvane-cli help [COMMAND]...\n"
                                "\n"
                                "Arguments:\n"
                                "  [COMMAND]...  Print help for the subcommand(s)\n",
                                ""});
}

TEST(CliGolden, VersionOnlyAtTheTopLevel) {
  expect_run({"-V"}, {0, "korvane-cli 1.1.0\n", ""});
  expect_run({"--version"}, {0, "korvane-cli 1.1.0\n", ""});
  // After a subcommand `-V` is an unknown option. The tip offers `--` because options end there,
  // and what follows is taken as a plain value even with a leading dash.
  expect_run({"convert", "a.png", "-V"}, {2, "",
                                          "error: unexpected argument '-V' found\n"
                                          "\n"
                                          "  tip: to pass '-V' as a value, use '-- -V'\n"
                                          "\n"
                                          "Usage: korvane-cli convert [OPTIONS] <PATH>...\n"
                                          "\n"
                                          "For more information, try '--help'.\n"});
  expect_run({"info", "--version"}, {2, "",
                                     "error: unexpected argument '--version' found\n"
                                     "\n"
                                     "  tip: to pass '--version' as a value, use '-- --version'\n"
                                     "\n"
                                     "Usage: korvane-cli info <INPUT>\n"
                                     "\n"
                                     "For more information, try '--help'.\n"});
}

// The suggestion depends on closeness: `conver` lacks one letter of `convert` and gets a tip,
// while `resize` resembles no subcommand and gets none.
TEST(CliGolden, UnknownSubcommandWithAndWithoutSuggestion) {
  expect_run({"conver", "a.png"}, {2, "",
                                   "error: unrecognized subcommand 'conver'\n"
                                   "\n"
                                   "  tip: a similar subcommand exists: 'convert'\n"
                                   "\n"
                                   "Usage: korvane-cli <COMMAND>\n"
                                   "\n"
                                   "For more information, try '--help'.\n"});
  expect_run({"resize"}, {2, "",
                          "error: unrecognized subcommand 'resize'\n"
                          "\n"
                          "Usage: korvane-cli <COMMAND>\n"
                          "\n"
                          "For more information, try '--help'.\n"});
  // Under `help` the near miss `infos` gets no tip, although it is one letter from `info`.
  expect_run({"help", "infos"}, {2, "",
                                 "error: unrecognized subcommand 'infos'\n"
                                 "\n"
                                 "Usage: korvane-cli <COMMAND>\n"
                                 "\n"
                                 "For more information, try '--help'.\n"});
}

TEST(CliGolden, UnknownOptionWithSuggestion) {
  // One missing letter still earns a tip, and the usage line is that of `convert`, because the
  // parser had already entered it.
  expect_run({"convert", "a.png", "--qualty", "5"}, {2, "",
                                                     "error: unexpected argument '--qualty' found\n"
                                                     "\n"
                                                     "  tip: a similar argument exists: '--quality'\n"
                                                     "\n"
                                                     "Usage: korvane-cli convert [OPTIONS] <PATH>...\n"
                                                     "\n"
                                                     "For more information, try '--help'.\n"});
  // Here the option comes before the subcommand, where `--format` is not defined. The tip names
  // the subcommand that has it, and the usage line stays at the top level.
  expect_run({"--format", "png", "convert", "a.png"}, {2, "",
                                                       "error: unexpected argument '--format' found\n"
                                                       "\n"
                                                       "  tip: 'convert --format' exists\n"
                                                       "\n"
                                                       "Usage: korvane-cli <COMMAND>\n"
                                                       "\n"
                                                       "For more information, try '--help'.\n"});
}

TEST(CliGolden, MissingArguments) {
  expect_run({"convert", "--format", "png"}, {2, "",
                                              "error: the following required arguments were not provided:\n"
                                              "  <PATH>...\n"
                                              "\n"
                                              "Usage: korvane-cli convert [OPTIONS] <PATH>...\n"
                                              "\n"
                                              "For more information, try '--help'.\n"});
  expect_run({"info"}, {2, "",
                        "error: the following required arguments were not provided:\n"
                        "  <INPUT>\n"
                        "\n"
                        "Usage: korvane-cli info <INPUT>\n"
                        "\n"
                        "For more information, try '--help'.\n"});
  // `--format` ends the line without a value. This message lists the possible values and, unlike
  // the two above, has no usage line.
  expect_run({"convert", "a.png", "--format"}, {2, "",
                                                "error: a value is required for '--format <FORMAT>' but none was "
                                                "supplied\n"
                                                "  [possible values: avif, webp, png, jpg]\n"
                                                "\n"
                                                "For more information, try '--help'.\n"});
}

TEST(CliGolden, OutOfRangeAndRefusedValues) {
  // Both ends of a range are included, so 0 is the first quality too low and, in the next call, 11
  // the first speed too high. Errors about a value leave out the usage line.
  expect_run({"convert", "a.png", "--format", "png", "--quality", "0"},
             {2, "",
              "error: invalid value '0' for '--quality <QUALITY>': 0 is not in 1..=100\n"
              "\n"
              "For more information, try '--help'.\n"});
  expect_run({"convert", "a.png", "-f", "png", "-s", "11"},
             {2, "",
              "error: invalid value '11' for '--speed <SPEED>': 11 is not in 1..=10\n"
              "\n"
              "For more information, try '--help'.\n"});
  // Text that is not a number fails while being parsed, before any range applies, hence the
  // different wording.
  expect_run({"convert", "a.png", "-f", "png", "--width", "fast"},
             {2, "",
              "error: invalid value 'fast' for '--width <PX>': invalid digit found in string\n"
              "\n"
              "For more information, try '--help'.\n"});
  // A size can fail in two ways with separate messages: `1920x` has no height, so its form is
  // wrong; `800x0` in the next call has the right form but a height below 1.
  expect_run({"convert", "a.png", "-f", "png", "--fit", "1920x"},
             {2, "",
              "error: invalid value '1920x' for '--fit <WxH>': '1920x' is not a size; write it as WIDTHxHEIGHT, "
              "e.g. 1920x1080\n"
              "\n"
              "For more information, try '--help'.\n"});
  expect_run({"convert", "a.png", "-f", "png", "--cover", "800x0"},
             {2, "",
              "error: invalid value '800x0' for '--cover <WxH>': '800x0': width and height must be between 1 and "
              "65535\n"
              "\n"
              "For more information, try '--help'.\n"});
  // Format names are matched by case, so `JPG` is refused although `jpg` is in the list.
  expect_run({"convert", "a.png", "--format", "JPG"}, {2, "",
                                                       "error: invalid value 'JPG' for '--format <FORMAT>'\n"
                                                       "  [possible values: avif, webp, png, jpg]\n"
                                                       "\n"
                                                       "For more information, try '--help'.\n"});
}

TEST(CliGolden, ResizeGroupAndRepeatedOptions) {
  // The resize options exclude each other. One conflict is named on a single line; the next call
  // has two, so they are listed under the first option given.
  expect_run({"convert", "a.png", "--format", "png", "--width", "100", "--height", "100"},
             {2, "",
              "error: the argument '--width <PX>' cannot be used with '--height <PX>'\n"
              "\n"
              "Usage: korvane-cli convert [OPTIONS] <PATH>...\n"
              "\n"
              "For more information, try '--help'.\n"});
  expect_run({"convert", "a.png", "--cover", "9x9", "--max-dim", "5", "--fit", "3x3"},
             {2, "",
              "error: the argument '--cover <WxH>' cannot be used with:\n"
              "  --max-dim <PX>\n"
              "  --fit <WxH>\n"
              "\n"
              "Usage: korvane-cli convert [OPTIONS] <PATH>...\n"
              "\n"
              "For more information, try '--help'.\n"});
  // Repeating an option is an error rather than the last value winning, and the short `-q` is
  // reported by its long name.
  expect_run({"convert", "a.png", "-q", "80", "-q", "70"},
             {2, "",
              "error: the argument '--quality <QUALITY>' cannot be used multiple times\n"
              "\n"
              "Usage: korvane-cli convert [OPTIONS] <PATH>...\n"
              "\n"
              "For more information, try '--help'.\n"});
}

// These command lines get through the parser and are refused by the convert step itself. The
// status is still 2, but the text ends with a pointer to the full help instead of the parser's
// usage lines.
TEST(CliGolden, UsageErrorsOfTheConvertDriverEndWithTheSyntaxHint) {
  TempDir dir;
  fs::create_directory(dir / "pics");
  expect_run({"convert", (dir / "a.png").string(), (dir / "b").string()},
             {2, "",
              "error: Cannot infer output format from extension '<none>'. Use --format avif|webp|png|jpg.\n"
              "For the full syntax run: korvane-cli convert --help\n"});
  // The first path is a folder, so this is not the input and output pair, and the `.png` of the
  // second path does not choose a format.
  expect_run({"convert", (dir / "pics").string(), (dir / "out.png").string()},
             {2, "",
              "error: Say which format to write with --format avif|webp|png|jpg. (The format is only taken from a "
              "file name in the two-path form: convert <input> <output>.)\n"
              "For the full syntax run: korvane-cli convert --help\n"});
  // With the format settled, a folder input still needs an explicit place for its results.
  expect_run({"convert", (dir / "pics").string(), "-f", "png"},
             {2, "",
              "error: '" + (dir / "pics").string() +
                  "' is a folder. Say where its results should go with --out-dir <DIR>.\n"
                  "For the full syntax run: korvane-cli convert --help\n"});
  expect_run({"convert", (dir / "pics").string(), "-f", "png", "-o", (dir / "pics").string()},
             {2, "",
              "error: The output folder can't be the input folder or inside it: " + (dir / "pics").string() +
                  "\n"
                  "For the full syntax run: korvane-cli convert --help\n"});
  // Not a usage error: no syntax hint, status 1.
  expect_run({"convert", (dir / "pics").string(), "-f", "png", "-o", (dir / "out").string()},
             {1, "",
              "error: No images found to convert (looked for PNG, JPEG, WebP, GIF, BMP, TIFF, ICO, AVIF, HEIC/HEIF). "
              "Use --recursive to include sub-folders.\n"});
  // When there is nothing to convert, the run must not leave an empty output folder behind.
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(CliGolden, UsageLinesNameTheProgramAsStarted) {
  TempDir dir;
  // The link gives the same program a second file name. It is started directly below, since
  // run_cli() always uses the real path.
  fs::create_symlink(cli_path(), dir / "kv");
  const ProcessResult r = run_process({(dir / "kv").string(), "info"});
  EXPECT_EQ(r.status, 2);
  // The usage line takes `kv`, the last part of the path the program was started by, without the
  // folder.
  EXPECT_EQ(r.err,
            "error: the following required arguments were not provided:\n"
            "  <INPUT>\n"
            "\n"
            "Usage: kv info <INPUT>\n"
            "\n"
            "For more information, try '--help'.\n");
  // The version line keeps the fixed name `korvane-cli` even when started as `kv`.
  const ProcessResult version = run_process({(dir / "kv").string(), "-V"});
  EXPECT_EQ(version.out, "korvane-cli 1.1.0\n");
}

}  // namespace
}  // namespace korvane::test
