/*
 * Validates an export request, settles the target name from the conflict policy, then writes the
 * text to a temporary file and installs it under that name. The checks run before anything is
 * created, so a refusal leaves the disk as it was. The outcome travels as an optional path, where
 * none means skipped, and the body turns it into a quoted JSON string or null. The early existence
 * test only picks a first target; the install step decides again, since the name can be taken in
 * between.
 */
#include "converter/commands/write_export_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "converter/output/file_name_rules.h"
#include "converter/output/import_export.h"
#include "converter/output/temp_output_file.h"
#include "converter/paths/path_keys.h"
#include "converter/paths/path_parts.h"
#include "converter/pipeline/path_compare.h"
#include "json/writer.h"
#include "text/utf8.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Lower case and without the dot, the form in which lowercase_extension hands over the extension.
constexpr std::array<std::string_view, 5> kExportExtensions = {"csv", "json", "webmanifest", "xml", "txt"};
// A rename target taken again and again by someone else: give up after this many names.
constexpr int kInstallAttempts = 100;

// The error_code overload does not throw: a path that is missing or cannot be examined counts as
// no folder.
bool names_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Where the text goes: the target, or none when an existing file is left under skip.
using ExportTarget = std::optional<fs::path>;

// Writes the text through a flushed temporary file and moves it into place. Only overwrite
// replaces a file; under skip a name taken meanwhile leaves it (none), under rename the
// text moves on to the next free sibling of `path`.
Result<ExportTarget> write_through_temp(const std::string& contents, const fs::path& folder, const fs::path& path,
                                        fs::path target, OnConflict policy) {
  auto created = create_temp_output_file(folder);
  if (!created.ok()) return map_export_write_error(Result<ExportTarget>(std::move(created).error()), target);
  TempOutputFile temp = std::move(created).value();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
  if (Status written = write_temp_output(temp, bytes); !written.ok()) {
    return map_export_write_error(Result<ExportTarget>(std::move(written).error()), target);
  }
  if (Status flushed = flush_and_close_temp_output(temp); !flushed.ok()) {
    return map_export_write_error(Result<ExportTarget>(std::move(flushed).error()), target);
  }
  // Rename and skip share NoReplace: the install then reports a taken name instead of overwriting
  // it, and the loop below decides what that means for the policy.
  const InstallMode mode = policy == OnConflict::Overwrite ? InstallMode::Replace : InstallMode::NoReplace;
  // Under rename, a target taken at attempt 1 leads to a new sibling for attempt 2, and so on;
  // when the 100th install also finds its name taken, the loop ends with the EEXIST text.
  for (int attempt = 1;; ++attempt) {
    Result<InstallResult> installed = install_temp_output(temp, target, mode);
    if (!installed.ok()) return map_export_write_error(Result<ExportTarget>(std::move(installed).error()), target);
    if (installed.value() == InstallResult::Installed) return ExportTarget(std::move(target));
    if (policy == OnConflict::Skip) return ExportTarget();
    if (attempt == kInstallAttempts) {
      return AppError::message(export_write_error_text(IoError::from_errno(EEXIST), target));
    }
    // The search starts from the requested path, not from the last target, so number suffixes do
    // not pile up.
    target = free_sibling_path(path);
  }
}

Result<ExportTarget> write_export(const WriteExportFileArgs& args, std::span<const fs::path> own_folders) {
  const std::string& path_text = args.path;
  const fs::path path(path_text);
  const std::string shown = path_plain_text(path_text);
  if (path_text.empty() || path_text.front() != '/') return error_from_format_args("Export path must be absolute: {}", shown);
  const std::string extension = lowercase_extension(path);
  if (std::find(kExportExtensions.begin(), kExportExtensions.end(), extension) == kExportExtensions.end()) {
    return error_from_format_args(
        "Cannot export to a \".{}\" file. Exports must end in .csv, .json, .webmanifest, .xml or .txt.", extension);
  }
  // A text of exactly 5242880 bytes still passes. The message divides the limit by 1048576 and so
  // shows 5.
  if (args.contents.size() > kExportLimitBytes) {
    return error_from_format_args("The export is too large ({} bytes; the limit is {} MB).", args.contents.size(),
                                  kExportLimitBytes / 1048576);
  }
  // A stem that is not valid UTF-8 skips the device name test; the order of the conditions keeps
  // such bytes away from it.
  if (const auto stem = path_file_stem(path); stem && text::is_valid_utf8(*stem) && is_windows_device_name(*stem)) {
    return error_from_format_args("\"{}\" is a reserved device name.", shown);
  }
  if (names_folder(path)) return error_from_format_args("{} is a folder, not a file.", shown);
  if (lies_in_own_folder(path, own_folders)) {
    return error_from_format_args("{} is in Korvane's own settings folder. Choose another folder.", shown);
  }
  KV_ASSIGN_OR_RETURN(folder, export_folder_of(path));
  if (!names_folder(folder)) {
    return error_from_format_args("The folder does not exist: {}", path_plain_text(folder.native()));
  }

  const OnConflict policy = args.onConflict.value_or(OnConflict::Overwrite);
  // When the name is free, the path is used as given under each policy. Skip can return here
  // before any temporary file exists.
  fs::path target = path;
  if (path_exists(path)) {
    if (policy == OnConflict::Skip) return ExportTarget();
    if (policy == OnConflict::Rename) target = free_sibling_path(path);
  }
  return write_through_temp(args.contents, folder, path, std::move(target), policy);
}

}  // namespace

// Compares two forms of the path with each own folder: the path as given, and its parent resolved
// by canonical_path with the file name put back. The file name itself is not resolved. When the
// parent cannot be resolved, only the given form is compared.
bool lies_in_own_folder(const fs::path& path, std::span<const fs::path> own_folders) {
  std::optional<fs::path> real_target;
  if (const auto parent = export_folder_of(path); parent.ok()) {
    if (const auto real_parent = canonical_path(parent.value())) real_target = *real_parent / path.filename();
  }
  for (const fs::path& folder : own_folders) {
    // An empty entry names no folder, so it takes no part in the comparison.
    if (folder.empty()) continue;
    if (path_is_inside(path, folder)) return true;
    if (real_target && path_is_inside(*real_target, folder)) return true;
  }
  return false;
}

ConversionOutcome write_export_file_body(const WriteExportFileArgs& args, std::span<const fs::path> own_folders) {
  Result<ExportTarget> written = write_export(args, own_folders);
  if (!written.ok()) return CommandReply::error(error_into_user_text(std::move(written).error()));
  if (!written.value()) return CommandReply::null();
  std::string reply;
  json::append_quoted(reply, written.value()->native());
  return CommandReply::value(std::move(reply));
}

CommandReply write_export_file(const OwnFoldersFn& own_folders, const WriteExportFileArgs& args) {
  return run_blocking_command([&] {
    // An empty function means no own folders; calling it would throw std::bad_function_call. The
    // vector is a local here because the body only borrows it as a span.
    const std::vector<fs::path> folders = own_folders ? own_folders() : std::vector<fs::path>{};
    return write_export_file_body(args, folders);
  });
}

}  // namespace korvane
