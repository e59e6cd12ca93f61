#include "converter/pipeline/convert_to_path.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <system_error>
#include <utility>

#include "converter/info/internal_failure_guard.h"
#include "converter/output/file_kinds.h"
#include "converter/output/name_reservation.h"
#include "converter/output/temp_output_file.h"
#include "converter/paths/folder_obstacle.h"
#include "converter/paths/path_parts.h"
#include "converter/pipeline/convert_file.h"
#include "converter/pipeline/path_compare.h"
#include "converter/pipeline/single_output_plan.h"
#include "platform/fs.h"

namespace korvane {
namespace {

// Shared by every replacement of the process, so no two of them share a temporary name.
std::atomic<std::uint64_t> replacement_counter{0};

bool exists_following_links(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Anything at the name itself, a link (even a dangling one) included: a link at the name is
// what would be replaced, never its target.
bool something_is_at(const std::filesystem::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool folder_is_at(const std::filesystem::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path_parent(path).value_or(std::filesystem::path());
}

std::filesystem::path sibling(const std::filesystem::path& requested, std::string name) {
  const std::filesystem::path folder = folder_of(requested);
  return folder.empty() ? std::filesystem::path(std::move(name)) : folder / name;
}

std::uint64_t now_millis() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

// The number of the first numbered sibling with nothing at its name (a dangling link
// counts as something) that is not the input; none when all 9999 are taken.
std::optional<std::uint32_t> first_free_number(const std::filesystem::path& requested,
                                               const std::filesystem::path& input) {
  for (std::uint32_t n = 1; n <= kMaxNumberedVariants; ++n) {
    const std::filesystem::path candidate = numbered_sibling_path(requested, n);
    if (!something_is_at(candidate) && !paths_equal_normalized(candidate, input)) return n;
  }
  return std::nullopt;
}

// The file system's longest file name in the folder (255 when it cannot tell, as when the
// folder does not exist yet).
std::size_t longest_name_in(const std::filesystem::path& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// The replacement temporary beside the requested path; when its long form would not pass
// the file system's name limit (the requested name alone may just fit), the atomic writer's
// short form ".korvn-<32 hex>.tmp".
Result<std::filesystem::path> replacement_target(const std::filesystem::path& requested) {
  std::filesystem::path long_form =
      replacement_temp_path(requested, static_cast<std::uint64_t>(::getpid()), replacement_counter.fetch_add(1));
  const std::size_t length = path_file_name(long_form).value_or(std::string_view()).size();
  if (length <= longest_name_in(folder_of(requested))) return long_form;
  KV_ASSIGN_OR_RETURN(short_name, random_temp_output_name());
  return sibling(requested, std::move(short_name));
}

Status create_target_folder(const std::filesystem::path& target) {
  const std::filesystem::path folder = folder_of(target);
  if (folder.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!ec && !std::filesystem::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (!ec) return {};
  // "File exists" for a link to a missing folder, or a file in the way, hides the cause.
  if (auto obstacle = describe_folder_obstacle(folder)) {
    return error_couldnt_create_folder(folder.native(), IoError::own(std::move(*obstacle)));
  }
  return error_couldnt_create_folder(folder.native(), IoError::from_errno(ec.value()));
}

AppError reason_error(std::string reason) { return AppError::message(std::move(reason)); }

// Where and how the picture is written: the name asked for with the number to start the
// search at (numbered names always count from the requested name, so a taken a-1 gives a-2,
// never a-1-1), and the policy for whatever is at the name by the time it is written.
struct WriteTarget {
  std::filesystem::path path;
  std::uint32_t start = 0;
  OnConflict policy = OnConflict::Rename;
};

// Plans and converts into the target. On success `written` is the raw path the writer used
// (the reservation's final name, which may differ from the target).
PathOutcome plan_and_convert(const std::filesystem::path& input, const WriteTarget& target,
                             const ConversionOptions& options, const CancelCheck& cancel, EncoderThreads threads,
                             std::filesystem::path& written) {
  SingleOutputPlan plan = plan_single_output(input, target.path, options, target.policy, target.start);
  if (auto* failed = std::get_if<SinglePlanFailed>(&plan)) return PathFailed{std::move(failed->error)};
  if (auto* skip = std::get_if<SinglePlanSkip>(&plan)) return PathFailed{reason_error(std::move(skip->reason))};
  auto& reserved = std::get<SinglePlanReserved>(plan);
  FileOutcome outcome =
      convert_file(input, reserved.output, options, target.policy, reserved.source_keys, cancel, threads);
  written = reserved.output.path();
  release_reserved_output(std::move(reserved.output));
  if (auto* failed = std::get_if<FileFailed>(&outcome)) return PathFailed{std::move(failed->error)};
  if (auto* skipped = std::get_if<FileSkipped>(&outcome)) return PathFailed{reason_error(std::move(skipped->reason))};
  return PathConverted{std::move(std::get<FileConverted>(outcome).result), {}, std::nullopt, false};
}

}  // namespace

std::filesystem::path replacement_temp_path(const std::filesystem::path& requested, std::uint64_t pid,
                                            std::uint64_t counter) {
  std::string name(path_file_stem(requested).value_or(std::string_view()));
  name += kReplacementTempMarker;
  name += std::to_string(pid);
  name += '-';
  name += std::to_string(counter);
  if (const auto extension = path_extension(requested)) {
    name += '.';
    name.append(*extension);
  }
  return sibling(requested, std::move(name));
}

std::filesystem::path numbered_sibling_path(const std::filesystem::path& requested, std::uint64_t n) {
  return sibling(requested,
                 numbered_file_name(path_file_stem(requested).value_or(std::string_view("output")),
                                    path_extension(requested), n));
}

PathOutcome convert_to_path(const std::filesystem::path& input, const std::filesystem::path& requested,
                            const ConversionOptions& options, OnConflict policy, const CancelCheck& cancel,
                            EncoderThreads threads) {
  if (!exists_following_links(input)) {
    return PathFailed{error_from_format_args("File not found: {}", path_plain_text(input.native()))};
  }
  const bool same = paths_equal_normalized(input, requested);
  const bool conflict = same || something_is_at(requested);

  WriteTarget target{requested};
  bool replacing = false;
  if (conflict) {
    if (policy == OnConflict::Skip) return PathSkipped{requested};
    if (policy == OnConflict::Rename || same) {
      if (const auto n = first_free_number(requested, input)) {
        target.start = *n;
      } else {
        target.path = numbered_sibling_path(requested, now_millis());
      }
    } else if (folder_is_at(requested)) {
      // A folder is never replaced; say so before anything is decoded.
      return PathFailed{error_from_format_args("Output path resolves to a directory, expected a file: {}",
                                               path_quoted_text(requested.native()))};
    } else {
      auto temporary = replacement_target(requested);
      if (!temporary.ok()) return PathFailed{std::move(temporary).error()};
      target.path = std::move(temporary).value();
      replacing = true;
    }
  } else if (policy == OnConflict::Overwrite) {
    // Free when looked at: a file that another process puts there meanwhile is replaced too.
    target.policy = OnConflict::Overwrite;
  }

  std::filesystem::path written;
  PathOutcome outcome = [&]() -> PathOutcome {
    try {
      if (Status folder = create_target_folder(target.path); !folder.ok()) return PathFailed{std::move(folder).error()};
      return plan_and_convert(input, target, options, cancel, threads, written);
    } catch (const std::exception& fault) {
      return PathFailed{internal_failure(fault.what() != nullptr ? fault.what() : "")};
    } catch (...) {
      return PathFailed{internal_failure({})};
    }
  }();
  auto* converted = std::get_if<PathConverted>(&outcome);
  if (converted == nullptr) return outcome;

  std::filesystem::path final_path = written;
  if (replacing) {
    platform::FileCalls& calls = platform::file_calls();
    if (const int error = calls.rename_replace(written.c_str(), requested.c_str()); error != 0) {
      calls.remove_file(written.c_str());
      return PathFailed{error_from_format_args("Couldn't replace {} (is it open in another program?): {}",
                                               path_plain_text(requested.native()),
                                               IoError::from_errno(error).text())};
    }
    final_path = requested;
    converted->replacedExisting = true;
  }
  converted->result.outputPath = path_plain_text(final_path.native());
  if (!paths_equal_normalized(final_path, requested)) converted->requestedPath = requested;
  converted->finalPath = std::move(final_path);
  return outcome;
}

}  // namespace korvane
