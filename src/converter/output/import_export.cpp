/*
 * Helpers for import and export paths: message texts, a UTF-8 check, the parent folder of an
 * export and the search for a free sibling name. They share no state and write nothing;
 * path_exists asks the file system and free_sibling_path may ask the clock. free_sibling_path
 * splits the name once, then pairs numbered_variant_path with path_exists until a name is free.
 */
#include "converter/output/import_export.h"

#include <sys/stat.h>
#include <time.h>

#include "converter/paths/path_parts.h"
#include "text/utf8.h"

namespace korvane {

std::string lowercase_extension(const std::filesystem::path& path) {
  const auto extension = path_extension(path);
  if (!extension || !text::is_valid_utf8(*extension)) return {};
  std::string out(*extension);
  for (char& c : out) {
    // Only ASCII letters change: the bytes of a multi-byte UTF-8 character are 0x80 or above, so
    // they pass through whole. "JPG" gives "jpg".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string read_error_text(const std::filesystem::path& path, const IoError& error) {
  return fmt::format("Failed to read {}: {}", path_plain_text(path.native()), error.text());
}

Result<std::string> require_utf8_text(std::string bytes, const std::filesystem::path& path) {
  if (!text::is_valid_utf8(bytes)) {
    return error_from_format_args("{} is not UTF-8 text.", path_plain_text(path.native()));
  }
  return bytes;
}

std::string import_too_large_text(std::uint64_t size) {
  return fmt::format("The file is too large to import ({} bytes; the limit is {} MB).", size, kImportLimitMb);
}

Result<std::filesystem::path> export_folder_of(const std::filesystem::path& path) {
  // A bare name such as "out.json" has an empty parent and fails too.
  std::filesystem::path parent = path.parent_path();
  // The root's parent is the root itself: it has no folder of its own.
  if (parent.empty() || parent == path) {
    return error_from_format_args("Export path has no folder: {}", path_plain_text(path.native()));
  }
  return parent;
}

bool path_exists(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::filesystem::path numbered_variant_path(std::string_view stem, std::optional<std::string_view> extension,
                                            const std::filesystem::path& path, std::uint64_t n) {
  return path.parent_path() / numbered_file_name(stem, extension, n);
}

std::filesystem::path free_sibling_path(const std::filesystem::path& path) {
  const auto name = path_file_name(path);
  NameParts parts = name ? split_file_name(*name) : NameParts{"output", std::nullopt};
  const std::string_view stem = parts.stem;
  const auto extension = parts.extension;
  for (std::uint64_t n = 1; n <= 9999; ++n) {
    std::filesystem::path candidate = numbered_variant_path(stem, extension, path, n);
    if (!path_exists(candidate)) return candidate;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // A clock set before 1970 gives 0, which also keeps a negative time out of the unsigned cast.
  // 1700000000 s and 250000000 ns give 1700000000250.
  const std::uint64_t millis =
      now.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  return numbered_variant_path(stem, extension, path, millis);
}

std::string export_write_error_text(const IoError& error, const std::filesystem::path& path) {
  return fmt::format("Failed to write {}: {}", path_plain_text(path.native()), error.text());
}

std::optional<std::string> export_write_error_text(const std::optional<IoError>& error,
                                                   const std::filesystem::path& path) {
  // No error in, no text out, so a caller can hand over a write's optional error without testing
  // it.
  if (!error) return std::nullopt;
  return export_write_error_text(*error, path);
}

IoError io_error_of(const AppError& error) {
  // Only an Io error with a non-zero number can be rebuilt from errno; the rest keep their text,
  // so the export message still ends with a reason.
  if (error.origin() == AppError::Origin::Io && error.os_code() != 0) return IoError::from_errno(error.os_code());
  return IoError::own(error.origin_text());
}

}  // namespace korvane
