#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "converter/errors/result.h"

namespace korvane {

inline constexpr std::uint64_t kImportLimitBytes = 1048576;
inline constexpr std::uint32_t kImportLimitMb = 1;

// The text after the last "." of the final name with A-Z lower-cased; empty when there is
// none (also for a hidden name without another dot) or it is not valid UTF-8.
std::string lowercase_extension(const std::filesystem::path& path);

// "Failed to read {}: {}" with the path (lossy text) and the system's error text.
std::string read_error_text(const std::filesystem::path& path, const IoError& error);

// The bytes as text, or the error "{} is not UTF-8 text." with the path.
Result<std::string> require_utf8_text(std::string bytes, const std::filesystem::path& path);

// "The file is too large to import ({} bytes; the limit is {} MB)." with the size and 1.
std::string import_too_large_text(std::uint64_t size);

// The export path's parent folder, or the error "Export path has no folder: {}".
Result<std::filesystem::path> export_folder_of(const std::filesystem::path& path);

// Whether the path's metadata can be read, following symbolic links.
bool path_exists(const std::filesystem::path& path);

// The sibling "<stem>-<n>.<extension>" (without "." and extension when there is none) in
// the folder of `path`; stem and extension are raw name bytes.
std::filesystem::path numbered_variant_path(std::string_view stem, std::optional<std::string_view> extension,
                                            const std::filesystem::path& path, std::uint64_t n);

// The first numbered sibling (n = 1 to 9999) whose metadata cannot be read; when all exist,
// the one numbered with the current time in milliseconds, untested. The stem is "output"
// when the path has none. Not reserved: two callers may get the same name.
std::filesystem::path free_sibling_path(const std::filesystem::path& path);

// "Failed to write {}: {}" with the export path and the system's error text.
std::string export_write_error_text(const IoError& error, const std::filesystem::path& path);
std::optional<std::string> export_write_error_text(const std::optional<IoError>& error,
                                                   const std::filesystem::path& path);

// A write step's result unchanged, or its failure as "Failed to write {}: {}".
template <typename T>
Result<T> map_export_write_error(Result<T> result, const std::filesystem::path& path);

// The system error behind a write step's failure (own text when it carries no number).
IoError io_error_of(const AppError& error);

template <typename T>
Result<T> map_export_write_error(Result<T> result, const std::filesystem::path& path) {
  if (result.ok()) return result;
  return AppError::message(export_write_error_text(io_error_of(result.error()), path));
}

}  // namespace korvane
