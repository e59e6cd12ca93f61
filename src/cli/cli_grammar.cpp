/*
 * Describes the command line as data: the commands, their arguments, value ranges, help texts and
 * the rule that resize options exclude each other. build_cli_command assembles the tree from small
 * helpers that fill in one ArgSpec or one CommandSpec and return it by value, so no state is
 * shared between builds. Nothing is parsed here. The id strings are the link to the code that
 * reads the parsed values, while the long names are what the user types.
 */
#include "cli/cli_grammar.h"

#include <utility>

#include "version.h"

namespace korvane::cli {
namespace {

constexpr const char* kAbout = "Korvane \u2014 image conversion from the command line";

constexpr const char* kLongAbout =
    "Convert and inspect images from the command line.\n"
    "\n"
    "  Reads:   PNG, JPEG, WebP, GIF, BMP, TIFF, ICO, AVIF, HEIC/HEIF\n"
    "  Writes:  AVIF, WebP, PNG, JPEG\n"
    "\n"
    "This program (korvane-cli) is for scripts and batch jobs; for\n"
    "interactive use start Korvane itself.";

// Shared by the top level and convert. The codes must agree with what run_convert returns.
constexpr const char* kExitCodesAndExamples =
    "EXIT CODES:\n"
    "  0  everything was converted\n"
    "  1  one or more files could not be converted (each is listed)\n"
    "  2  the command line was not understood\n"
    "\n"
    "EXAMPLES:\n"
    "  korvane-cli convert photo.png photo.avif\n"
    "  korvane-cli convert photo.png --format webp --quality 75\n"
    "  korvane-cli convert a.jpg b.jpg c.png --out-dir web --format avif --fit 1920x1920\n"
    "  korvane-cli convert Photos --recursive --out-dir Photos-web --format webp\n"
    "  korvane-cli info photo.heic";

// The two-path rule told here is carried out by plan_convert_jobs, so a change to either needs the
// other.
constexpr const char* kPathsLongHelp =
    "Image files and/or folders to convert (PNG, JPEG, WebP, GIF, BMP, TIFF, ICO, AVIF, HEIC/HEIF).\n"
    "\n"
    "With exactly two paths and no --out-dir, the second path is the output file and its extension "
    "picks the format: `convert in.png out.avif`. In every other form give --format; results go to "
    "--out-dir, or next to each source when it is omitted.";

// The base of the three builders. A short_name of 0 means the argument has no one-letter switch.
// Required and multiple keep their false defaults.
ArgSpec flag(std::string id, char short_name, std::string long_name, std::string help) {
  ArgSpec arg;
  arg.id = std::move(id);
  arg.short_name = short_name;
  arg.long_name = std::move(long_name);
  arg.kind = ValueKind::Flag;
  arg.help = std::move(help);
  return arg;
}

// Starts from a flag and then replaces the kind, which is what makes takes_value() true.
ArgSpec option(std::string id, char short_name, std::string long_name, std::string value_name, ValueKind kind,
               std::string help) {
  ArgSpec arg = flag(std::move(id), short_name, std::move(long_name), std::move(help));
  arg.value_name = std::move(value_name);
  arg.kind = kind;
  return arg;
}

// Both bounds belong to the accepted range: with 1 and 100, the values 1 and 100 pass and 0 and
// 101 do not.
ArgSpec integer_option(std::string id, char short_name, std::string long_name, std::string value_name,
                       std::int64_t min, std::int64_t max, std::string help) {
  ArgSpec arg = option(std::move(id), short_name, std::move(long_name), std::move(value_name), ValueKind::Integer,
                       std::move(help));
  arg.min = min;
  arg.max = max;
  return arg;
}

// The input has neither a long nor a short name, which is what makes it a positional.
CommandSpec info_command() {
  CommandSpec info;
  info.name = "info";
  info.about = "Print facts about an image without converting it";
  ArgSpec input;
  input.id = "input";
  input.value_name = "INPUT";
  input.kind = ValueKind::Path;
  input.help = "Input file path";
  input.required = true;
  info.args.push_back(std::move(input));
  return info;
}

}  // namespace

// The uint8_t is promoted to int by to_string, so 80 becomes the text "80" and not the character
// with that code.
const std::string& default_quality_text() {
  static const std::string text = std::to_string(kDefaultQuality);
  return text;
}

const std::string& default_speed_text() {
  static const std::string text = std::to_string(kDefaultSpeed);
  return text;
}

// Takes the command by value and hands it back, so callers can move it through and assign the
// result to the same variable.
CommandSpec exit_codes_help_text(CommandSpec command) {
  command.after_help = kExitCodesAndExamples;
  return command;
}

CommandSpec exit_codes_long_help_text(CommandSpec command) {
  command.after_long_help = kExitCodesAndExamples;
  return command;
}

// Appends to whatever arguments the command already has. The name and about text are left to the
// caller.
CommandSpec define_convert_args(CommandSpec convert) {
  ArgSpec paths;
  paths.id = "paths";
  paths.value_name = "PATH";
  paths.kind = ValueKind::Path;
  paths.help = "Image files and/or folders to convert (PNG, JPEG, WebP, GIF, BMP, TIFF, ICO, AVIF, HEIC/HEIF)";
  paths.long_help = kPathsLongHelp;
  // Required and multiple together mean one or more paths; how many are given then helps to decide
  // which form of convert is meant.
  paths.required = true;
  paths.multiple = true;
  convert.args.push_back(std::move(paths));

  // Not marked required, because whether it is needed depends on what a path turns out to be on
  // disk. plan_general refuses a folder input without it.
  convert.args.push_back(option("out_dir", 'o', "out-dir", "DIR", ValueKind::Path,
                                "Folder to write the results into (created if missing). Required when a folder is "
                                "given as input"));
  convert.args.push_back(flag("recursive", 'r', "recursive",
                              "Also convert images in sub-folders of a folder input; the sub-folder structure is "
                              "repeated under --out-dir"));
  convert.args.push_back(flag("overwrite", 0, "overwrite",
                              "Replace output files that already exist. Without this an existing file is kept and "
                              "the result is written as `name-1.ext`. The source file itself is never replaced"));
  // Also left optional here: the two-path form can infer the format from the output name, and the
  // planner reports the cases where it is missing and can't be inferred.
  convert.args.push_back(option("format", 'f', "format", "FORMAT", ValueKind::Format,
                                "Output format. Optional only in the two-path form, where the output file's "
                                "extension decides"));
  // The range fits the uint8_t that receives it in ConvertArgs; raising the maximum above 255
  // would cut the value off there.
  ArgSpec quality = integer_option("quality", 'q', "quality", "QUALITY", 1, 100, "Quality, 1-100 (ignored for PNG)");
  // This is the text shown in help. ConvertArgs starts from the same constant, so the number shown
  // and the number used stay equal.
  quality.default_text = default_quality_text();
  convert.args.push_back(std::move(quality));
  ArgSpec speed = integer_option("speed", 's', "speed", "SPEED", 1, 10,
                                 "Encoder speed, 1-10 (higher = faster but larger files; AVIF only)");
  speed.default_text = default_speed_text();
  convert.args.push_back(std::move(speed));
  convert.args.push_back(flag("lossless", 0, "lossless", "Lossless encoding (WebP; PNG is always lossless)"));
  convert.args.push_back(flag("keep_metadata", 0, "keep-metadata",
                              "Preserve EXIF/metadata when the output format supports it (otherwise EXIF is "
                              "stripped, matching the GUI's default)"));
  // The one size option that accepts 0. conversion_options_for then treats it as no resize, so
  // `--max-dim 0` acts like leaving the option out.
  convert.args.push_back(integer_option("max_dim", 0, "max-dim", "PX", 0, 65535,
                                        "Cap the longest side at PX pixels, keeping the aspect ratio. Never "
                                        "enlarges. 0 = keep the source size"));
  // The minimum of 1 keeps a zero width from reaching the resize step, where no check for it is
  // made.
  convert.args.push_back(integer_option("width", 0, "width", "PX", 1, 65535,
                                        "Resize to this width; the height follows the aspect ratio"));
  convert.args.push_back(integer_option("height", 0, "height", "PX", 1, 65535,
                                        "Resize to this height; the width follows the aspect ratio"));
  convert.args.push_back(option("fit", 0, "fit", "WxH", ValueKind::BoxSize,
                                "Fit inside a WxH box, keeping the aspect ratio (e.g. 1920x1080)"));
  convert.args.push_back(option("exact", 0, "exact", "WxH", ValueKind::BoxSize,
                                "Resize to exactly WxH; stretches if the aspect ratio differs (use --cover to crop "
                                "instead)"));
  // The range runs up to ten times the source size: 1000 percent turns a width of 200 into 2000.
  convert.args.push_back(integer_option("percent", 0, "percent", "N", 1, 1000,
                                        "Scale to N percent of the source size (50 = half)"));
  convert.args.push_back(option("cover", 0, "cover", "WxH", ValueKind::BoxSize,
                                "Fill a WxH box exactly: scale until it is covered, crop the overflow from the "
                                "centre"));
  // Stays outside the resize group because it adjusts a resize instead of choosing one, so it can
  // be combined with --width, --fit and the others.
  convert.args.push_back(flag("no_upscale", 0, "no-upscale",
                              "Never enlarge: a source smaller than the requested size keeps its size"));

  // Members are argument ids, not switch names: "max_dim", not "max-dim". A new resize option must
  // be added here too, or it could be given together with another, and conversion_options_for
  // would use just one of them.
  convert.groups.push_back({"resize", {"max_dim", "width", "height", "fit", "exact", "percent", "cover"}});
  return convert;
}

// Each subcommand is finished before it is moved into the list; the local is left moved-from, so
// later changes to it would not reach the grammar.
CommandSpec build_cli_command() {
  CommandSpec cli;
  cli.name = kCliName;

  CommandSpec convert;
  convert.name = "convert";
  convert = define_convert_args(std::move(convert));
  convert.about = "Convert images to a different format / quality / size";
  convert = exit_codes_help_text(std::move(convert));
  convert = exit_codes_long_help_text(std::move(convert));
  cli.subcommands.push_back(std::move(convert));
  cli.subcommands.push_back(info_command());

  cli.version = kVersion;
  cli.about = kAbout;
  cli.long_about = kLongAbout;
  cli = exit_codes_help_text(std::move(cli));
  cli = exit_codes_long_help_text(std::move(cli));
  // parse_cli relies on this: it dereferences the subcommand of an accepted parse without a null
  // check.
  cli.subcommand_required = true;
  cli.help_when_called_without_arguments = true;
  return cli;
}

}  // namespace korvane::cli
