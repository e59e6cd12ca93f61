/*
 * Judges output paths by their text and by what the disk says about them, returning the first
 * refusal found. The batch check reuses the folder check for its output folder and tests only the
 * text of its base folder. Disk queries take an error_code, so a path that cannot be examined
 * yields false instead of a file-system exception.
 */
#include "converter/commands/output_path_checks.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "converter/errors/app_error.h"
#include "converter/output/batch_naming.h"
#include "converter/output/file_name_rules.h"
#include "converter/paths/path_parts.h"
#include "text/utf8.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

bool is_absolute_text(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Whether the path's file-system facts can be read (links followed).
bool facts_readable(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status);
}

// An error counts as "not a folder", so a missing path passes this test and goes on to the later
// ones.
bool names_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool names_regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The top-most ancestor of a path (its root for an absolute path).
fs::path top_ancestor(const fs::path& path) {
  fs::path top = path;
  // "/a/b/c" climbs through "/a/b" and "/a" to "/". A relative "a/b" stops at "a", because the
  // next parent is empty.
  while (auto parent = path_parent(top)) {
    if (parent->empty()) break;
    top = *parent;
  }
  return top;
}

}  // namespace

std::optional<std::string> validate_output_file_path(std::string_view path_text) {
  if (!is_absolute_text(path_text)) {
    return fmt::format("Output path must be absolute: {}", path_quoted_text(path_text));
  }
  const fs::path path{std::string(path_text)};
  // Tested before the parent, so "/" is refused as a directory and not as a path without a parent.
  if (names_folder(path)) {
    return fmt::format("Output path is a directory, expected a file: {}", path_quoted_text(path_text));
  }
  const auto parent = path_parent(path);
  if (!parent) return fmt::format("Output path has no parent: {}", path_quoted_text(path_text));
  // A parent that does not exist yet is fine as long as its root does: the folder is made
  // when the file is written.
  if (!parent->empty() && !facts_readable(*parent) && !facts_readable(top_ancestor(*parent))) {
    return fmt::format("Output directory has no real anchor on disk: {}", path_quoted_text(parent->native()));
  }
  // The stem is what gets tested, so an extension does not hide a device name: "/out/NUL.png" is
  // checked as "NUL". A stem that is not UTF-8 skips the test.
  if (const auto stem = path_file_stem(path); stem && text::is_valid_utf8(*stem) && is_windows_device_name(*stem)) {
    return fmt::format("Reserved Windows device name: {}", *stem);
  }
  return std::nullopt;
}

std::optional<std::string> validate_output_folder(std::string_view path_text) {
  if (!is_absolute_text(path_text)) {
    return fmt::format("Output folder must be an absolute path: {}", path_quoted_text(path_text));
  }
  // Only an existing regular file is refused here; a missing folder passes.
  if (names_regular_file(fs::path{std::string(path_text)})) {
    return fmt::format("Output folder is a file, not a folder: {}", path_quoted_text(path_text));
  }
  return std::nullopt;
}

std::optional<std::string> validate_batch_request_paths(const BatchConversionRequest& request) {
  // A blank folder field counts as not given and is not checked.
  if (const auto output_dir = non_blank_text(request.outputDir)) {
    if (auto refusal = validate_output_folder(*output_dir)) return refusal;
  }
  if (const auto base_dir = non_blank_text(request.baseDir); base_dir && !is_absolute_text(*base_dir)) {
    return fmt::format("Base folder must be an absolute path: {}", path_quoted_text(*base_dir));
  }
  return std::nullopt;
}

}  // namespace korvane
