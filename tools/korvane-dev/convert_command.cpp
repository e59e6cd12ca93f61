// korvane-dev convert IN OUT_PATH [--options JSON] [--policy skip|rename|overwrite]
//
// Converts one picture to a chosen output path the way watch folders and macros do. The
// options are the JSON text of a ConversionOptions record (missing keys keep their
// defaults); without a format in them, the format comes from the output's extension. The
// policy defaults to rename. Prints the ConversionResult as compact JSON on one line
// (status 0), or "error: <text>" (status 1); a skipped file is reported as an error with
// "Output file already exists: <path>".

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "converter/output/import_export.h"
#include "converter/pipeline/convert_to_path.h"
#include "converter/records/conversion_options_json.h"
#include "converter/records/conversion_result_json.h"
#include "dev_command.h"
#include "json/read.h"

namespace korvane::dev {
namespace {

constexpr const char* kUsage = "convert IN OUT_PATH [--options JSON] [--policy skip|rename|overwrite]";

int fail(const std::string& text) {
  std::printf("error: %s\n", text.c_str());
  return 1;
}

std::optional<OnConflict> parse_policy(const std::string& text) {
  if (text == "rename") return OnConflict::Rename;
  if (text == "skip") return OnConflict::Skip;
  if (text == "overwrite") return OnConflict::Overwrite;
  return std::nullopt;
}

std::optional<OutputFormat> format_of_extension(const std::filesystem::path& path) {
  const std::string extension = lowercase_extension(path);
  if (extension == "avif") return OutputFormat::Avif;
  if (extension == "webp") return OutputFormat::Webp;
  if (extension == "png") return OutputFormat::Png;
  if (extension == "jpg" || extension == "jpeg" || extension == "jpe" || extension == "jfif") return OutputFormat::Jpg;
  return std::nullopt;
}

// Whether the options text names the format itself (the object form with a "format" key, or
// the array form, whose first field is the format).
bool names_format(const std::string& text) {
  json::ReadResult<json::Value> parsed = json::parse(text);
  if (!parsed.ok()) return false;
  const json::Value& value = parsed.value();
  if (value.is_object()) return value.find("format") != nullptr;
  return value.is_array() && !value.as_array().empty();
}

int run(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::optional<std::string> options_text;
  OnConflict policy = OnConflict::Rename;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--options" && i + 1 < args.size()) {
      options_text = args[++i];
    } else if (args[i] == "--policy" && i + 1 < args.size()) {
      const std::optional<OnConflict> parsed = parse_policy(args[++i]);
      if (!parsed) return fail("unknown policy " + args[i] + " (expected skip, rename or overwrite)");
      policy = *parsed;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2) {
    std::fprintf(stderr, "usage: korvane-dev %s\n", kUsage);
    return 2;
  }
  const std::filesystem::path input(positional[0]);
  const std::filesystem::path output(positional[1]);

  ConversionOptions options;
  bool format_given = false;
  if (options_text) {
    json::ReadResult<ConversionOptions> read = json::from_text<ConversionOptions>(*options_text);
    if (!read.ok()) return fail(read.error().text());
    options = read.value();
    format_given = names_format(*options_text);
  }
  if (!format_given) {
    const std::optional<OutputFormat> format = format_of_extension(output);
    if (!format) return fail("the output format cannot be told from the extension of " + positional[1]);
    options.format = *format;
  }

  PathOutcome outcome = convert_to_path(input, output, options, policy, [] { return false; });
  if (auto* failed = std::get_if<PathFailed>(&outcome)) return fail(error_user_text(failed->error));
  if (auto* skipped = std::get_if<PathSkipped>(&outcome)) {
    return fail("Output file already exists: " + path_plain_text(skipped->requestedPath.native()));
  }
  std::printf("%s\n", write_conversion_result_json(std::get<PathConverted>(outcome).result).c_str());
  return 0;
}

const DevCommandRegistration registration({"convert", kUsage, run});

}  // namespace
}  // namespace korvane::dev
