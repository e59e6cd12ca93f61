/*
 * Brings input paths to forms that can be compared and reads the metadata that tells whether a
 * file changed. Resolving asks the file system and follows links, while the component key works on
 * the text alone; a cache key needs both, resolving first. The metadata read reports failure
 * through its return value and fills the status only on success.
 */
#include "converter/info/input_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "converter/paths/path_keys.h"
#include "converter/paths/path_parts.h"
#include "text/utf8.h"

namespace korvane {
namespace {

bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

}  // namespace

std::filesystem::path resolve_input_path(const std::filesystem::path& path) {
  if (path.empty()) return path;
  // A path holding a NUL skips the canonical step and keeps all its bytes in the absolute form.
  if (!holds_nul(path)) {
    if (auto canonical = canonical_path(path)) return std::move(*canonical);
  }
  return path_absolute_form(path);
}

std::string file_name_text(const std::filesystem::path& path) {
  const std::optional<std::string_view> name = path_file_name(path);
  if (!name || !text::is_valid_utf8(*name)) return {};
  return std::string(*name);
}

std::string path_component_key(const std::filesystem::path& path) {
  return join_path_components(path_components(path.native()));
}

bool path_equals(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Equal bytes settle the question without building two key strings.
  if (a.native() == b.native()) return true;
  return path_component_key(a) == path_component_key(b);
}

bool stat_input_file(const std::filesystem::path& path, InputFileStatus& status, IoError& error) {
  if (holds_nul(path)) {
    error = IoError::own("file name contained an unexpected NUL byte");
    return false;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // errno is read straight after the failed call, before another call can overwrite it.
    error = IoError::from_errno(errno);
    return false;
  }
  status.is_directory = S_ISDIR(st.st_mode);
  status.is_regular = S_ISREG(st.st_mode);
  status.stamp.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  const long nanos = st.st_mtim.tv_nsec;
  // The sub-second part stays within 0 to 999999999; a value outside that range, such as
  // 1000000000, is stored as 0.
  status.stamp.modifiedNanos = nanos >= 0 && nanos < 1000000000L ? static_cast<std::uint32_t>(nanos) : 0;
  // A negative size becomes 0, since a plain cast would turn -1 into 18446744073709551615.
  status.stamp.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return true;
}

AppError error_not_a_regular_file(const std::filesystem::path& path) {
  return error_from_format_args("Input is not a regular file (a pipe or a device cannot be read as a picture): {}",
                                path_quoted_text(path.native()));
}

}  // namespace korvane
