/*
 * Checks a watch configuration step by step and returns the sentence of the first check that
 * fails. Passing can change things: a daily time is normalised in the caller's record, and a fresh
 * start creates the output folder. The folder comparison is a function of its own and works on the
 * path strings it is given.
 */
#include "watch/commands/watch_config_checks.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "converter/errors/app_error.h"
#include "converter/pipeline/path_compare.h"
#include "text/unicode.h"
#include "watch/schedule/schedule.h"

namespace korvane {
namespace {

constexpr const char* kOutputInsideWatch = "The output folder can't be the watched folder or inside it.";

// Only tests; the configuration keeps its text untrimmed.
bool is_blank(std::string_view text) { return text::trim_white_space(text).empty(); }

}  // namespace

std::optional<std::string> check_output_outside_watch(std::string_view watch_dir, std::string_view output_dir,
                                                      bool recursive) {
  const std::filesystem::path watched{std::string(watch_dir)};
  const std::filesystem::path output{std::string(output_dir)};
  // Refused even without recursion, since results would land directly among the watched files.
  if (paths_equal_normalized(output, watched)) return std::string(kOutputInsideWatch);
  // Without recursion a sub-folder is fine: watching /a with output /a/out passes here, but is
  // refused when recursive.
  if (!recursive) return std::nullopt;
  if (path_is_inside(output, watched)) return std::string(kOutputInsideWatch);
  // The reverse nesting, such as watching /a/in with output /a.
  if (path_is_inside(watched, output)) {
    return std::string(
        "When sub-folders are watched too, the output folder can't contain the watched folder. Choose a folder "
        "outside it.");
  }
  return std::nullopt;
}

std::optional<std::string> check_watch_config(WatchConfig& config, bool restoring) {
  switch (config.schedule.kind) {
    case WatchSchedule::Kind::Interval:
      // Both ends are allowed: 1 and kMaxIntervalMinutes pass.
      if (config.schedule.minutes < 1 || config.schedule.minutes > kMaxIntervalMinutes) {
        return fmt::format("The interval must be between 1 and {} minutes.", kMaxIntervalMinutes);
      }
      break;
    case WatchSchedule::Kind::Daily: {
      auto parsed = parse_time_of_day(config.schedule.time);
      if (auto* refusal = std::get_if<std::string>(&parsed)) return std::move(*refusal);
      config.schedule.time = time_of_day_text(std::get<TimeOfDay>(parsed));
      break;
    }
    case WatchSchedule::Kind::Live:
      break;
  }
  if (is_blank(config.watchDir)) return std::string("Choose a folder to watch.");
  if (is_blank(config.outputDir)) return std::string("Choose an output folder.");
  // Skipped when restoring, because the folder may be missing for now. stat follows symbolic
  // links, so a link to a folder is accepted.
  if (!restoring) {
    struct stat st {};
    if (::stat(config.watchDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return fmt::format("The folder to watch doesn't exist or isn't a folder: {}", config.watchDir);
    }
  }
  // front() needs non-empty text, which the blank checks above guarantee. A relative path can pass
  // stat against the current directory and is turned away here.
  if (config.watchDir.front() != '/') return fmt::format("The folder to watch must be a full path: {}", config.watchDir);
  if (config.outputDir.front() != '/') return fmt::format("The output folder must be a full path: {}", config.outputDir);
  if (auto refusal = check_output_outside_watch(config.watchDir, config.outputDir, config.recursive)) return refusal;
  if (!restoring) {
    std::error_code error;
    // Left until last so that a refused configuration creates no folder.
    std::filesystem::create_directories(config.outputDir, error);
    // An error counts only if no folder is there afterwards.
    if (error && !std::filesystem::is_directory(config.outputDir)) {
      return fmt::format("Couldn't create the output folder: {}", IoError::from_errno(error.value()).text());
    }
  }
  return std::nullopt;
}

}  // namespace korvane
