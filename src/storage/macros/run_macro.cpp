/*
 * Runs one named macro on one picture. It copies the settings under their lock, takes the
 * conversion slot, finds the macro, builds and checks the output path, converts, and adds to the
 * session totals. Inside, a string outcome is an error text, which becomes an error reply at the
 * end. The converter is passed in as a function, so the steps around it do not depend on a
 * particular one.
 */
#include "storage/macros/run_macro.h"

#include <sys/stat.h>

#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "converter/output/file_name_rules.h"
#include "converter/paths/path_parts.h"
#include "converter/records/conversion_result_json.h"
#include "storage/macros/builtin_macros.h"
#include "storage/settings/settings_file.h"
#include "storage/storage_commands.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace korvane {
namespace {

using MacroOutcome = std::variant<ConversionResult, std::string>;

// Saved macros first, by exact name, then ignoring case; then the built-ins, by exact name.
std::optional<Macro> find_macro(const AppSettings& settings, const std::string& name) {
  // Two passes let an exact match win over an earlier inexact one: with "WEB" stored before "web",
  // asking for "web" finds the second.
  for (const Macro& saved : settings.customMacros) {
    if (saved.name == name) return saved;
  }
  for (const Macro& saved : settings.customMacros) {
    if (names_equal_ignoring_case(saved.name, name)) return saved;
  }
  // Letter case counts for built-ins: "thumbnail 400" finds nothing here.
  for (Macro& builtin : builtin_macros()) {
    if (builtin.name == name) return std::move(builtin);
  }
  return std::nullopt;
}

bool is_folder(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool has_status(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool is_usable_file_name(std::string_view name) {
  for (std::size_t pos = 0; pos < name.size();) {
    const text::Utf8Step step = text::next_utf8(name, pos);
    if (step.valid && is_reserved_name_character(step.code_point)) return false;
    // Invalid UTF-8 is stepped over rather than refused.
    pos += step.length;
  }
  const std::size_t dot = name.rfind('.');
  // Only the part before the last dot is tested, so "nul.png" is checked as "nul". Without a dot,
  // rfind gives npos and substr takes the whole name.
  return !is_windows_device_name(name.substr(0, dot));
}

// Why the output path cannot be used, checked in this order.
std::optional<std::string> output_refusal(const std::string& output, const std::string& folder,
                                          const std::string& file_name) {
  // A relative input path with no output folder in the macro ends here, since its parent is
  // relative too.
  if (output.empty() || output.front() != '/') return "Output path must be absolute: " + output;
  if (is_folder(output)) return "Output path is a folder, expected a file: " + output;
  // A missing folder on a reachable drive is fine: the conversion creates it.
  if (!has_status(folder) && !has_status("/")) return "The output folder is on a drive that isn't available: " + folder;
  if (!is_usable_file_name(file_name)) return "\"" + file_name + "\" can't be used as a file name on this system.";
  return std::nullopt;
}

MacroOutcome run_body(const AppSettings& settings, const std::string& name, const std::string& input_path,
                      ConverterState& state, const MacroConversion& convert) {
  const std::optional<Macro> macro = find_macro(settings, name);
  if (!macro) return "Macro not found: " + name;

  const std::filesystem::path input(input_path);
  const std::optional<std::string_view> stem = path_file_stem(input);
  if (!stem) return "Input path has no filename: " + input_path;

  std::string folder;
  // An output folder of nothing but white space counts as unset. The view points into macro, which
  // lives until the function returns.
  const std::string_view wanted_folder = macro->outputDir ? text::trim_white_space(*macro->outputDir) : "";
  if (!wanted_folder.empty()) {
    folder = wanted_folder;
  } else {
    folder = path_parent(input).value_or(std::filesystem::path()).native();
  }
  // For /pics/cat.jpg and the suffix "_web" this gives "cat_web.", then the format's text.
  const std::string file_name =
      std::string(*stem) + macro->filenameSuffix + "." + output_format_text(macro->options.format);
  std::string output = folder;
  // The root folder already ends in a slash. An empty folder gets none, so the path stays relative
  // and is refused below instead of landing in the root.
  if (!output.empty() && output.back() != '/') output += '/';
  output += file_name;

  if (std::optional<std::string> refusal = output_refusal(output, folder, file_name)) return std::move(*refusal);

  PathOutcome outcome = convert(input, output, macro->options, OnConflict::Rename,
                                [&state] { return is_cancel_requested(state); });
  // Failed and skipped conversions leave before the totals are touched, so the session counts
  // finished pictures only.
  if (auto* failed = std::get_if<PathFailed>(&outcome)) return error_chain_text(failed->error);
  if (std::holds_alternative<PathSkipped>(outcome)) return "The picture was not converted: " + output;
  ConversionResult result = std::move(std::get<PathConverted>(outcome).result);
  // The sizes are compared first because an unsigned difference would wrap. Going from 1000 to 400
  // bytes adds 600; growing from 400 to 1000 adds 0.
  const std::uint64_t saved = result.originalSize >= result.newSize ? result.originalSize - result.newSize : 0;
  state.sessionBytesSaved.fetch_add(saved);
  state.sessionFilesConverted.fetch_add(1);
  return result;
}

}  // namespace

CommandReply run_macro_with(const std::string& name, const std::string& input_path, ConverterState& state,
                            const SettingsHost& host, const MacroConversion& convert) {
  AppSettings settings;
  {
    // The lock covers the loading only. The conversion then works from this copy, so it does not
    // hold up other users of the settings, and later changes to them do not reach this run.
    std::lock_guard lock(settings_lock());
    Result<AppSettings> loaded = load_settings();
    if (!loaded.ok()) return CommandReply::error(settings_error_text(loaded.error()));
    settings = std::move(loaded).value();
  }

  MacroOutcome outcome;
  try {
    // The slot spans the lookup, the checks and the conversion, and is given back on every
    // way out of this block, after the session totals were added.
    std::optional<ConversionSlot> slot = ConversionSlot::take(state);
    // A busy converter is answered at once with an error; nothing waits for the slot.
    if (!slot) return CommandReply::error("A conversion is already in progress");
    outcome = run_body(settings, name, input_path, state, convert);
  } catch (const std::exception& failure) {
    return CommandReply::error(std::string("The macro stopped unexpectedly: ") + failure.what());
  } catch (...) {
    return CommandReply::error("The macro stopped unexpectedly: an unknown error was thrown");
  }

  if (auto* message = std::get_if<std::string>(&outcome)) return CommandReply::error(std::move(*message));
  const ConversionResult& result = std::get<ConversionResult>(outcome);
  // The path is taken from the result, not from the one requested, because the converter was told
  // to rename on a conflict. The callback may be unset, so it is tested first.
  if (host.allow_file_preview) host.allow_file_preview(result.outputPath);
  return CommandReply::value(write_conversion_result_json(result));
}

CommandReply run_macro(const std::string& name, const std::string& input_path, ConverterState& state,
                       const SettingsHost& host) {
  // Supplies the real converter; everything else happens in run_macro_with.
  return run_macro_with(name, input_path, state, host,
                        [](const std::filesystem::path& input, const std::filesystem::path& output,
                           const ConversionOptions& options, OnConflict policy, const CancelCheck& cancel) {
                          return convert_to_path(input, output, options, policy, cancel);
                        });
}

}  // namespace korvane
