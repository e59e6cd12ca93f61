#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "converter/errors/app_error.h"

namespace korvane {

// The path that identifies an input file across spellings: the canonical path (every link
// followed); when that cannot be made, the absolute form ("." dropped, ".." kept, nothing
// resolved); the empty path stays as it is. Never fails.
std::filesystem::path resolve_input_path(const std::filesystem::path& path);

// The last name of a path as text: empty when it is not valid UTF-8 or the path has none
// (trailing separators and "." components are passed over; a path ending in ".." has none).
std::string file_name_text(const std::filesystem::path& path);

// True when two paths are equal byte for byte or component by component: repeated
// separators, interior "." components and a trailing separator make no difference; "..",
// letter case and links do.
bool path_equals(const std::filesystem::path& a, const std::filesystem::path& b);

// The components of a path joined by "/", the form in which path_equals compares paths
// ("/a//./b/" gives "/a/b"; a leading "." of a relative path is kept).
std::string path_component_key(const std::filesystem::path& path);

// What says whether a file changed since its facts were read: modification time and size.
struct FileStamp {
  std::int64_t modifiedSeconds = 0;  // since the Unix epoch
  std::uint32_t modifiedNanos = 0;
  std::uint64_t size = 0;

  bool operator==(const FileStamp&) const = default;
};

// The metadata of a path, following links.
struct InputFileStatus {
  bool is_directory = false;
  bool is_regular = false;  // a device, a pipe or a socket is neither a folder nor a file
  FileStamp stamp;
};

// "Input is not a regular file (a pipe or a device cannot be read as a picture): <quoted
// path>": decoders read a file by offsets and to its end, which a pipe or a device cannot give.
AppError error_not_a_regular_file(const std::filesystem::path& path);

// Reads the metadata of a path (following links); false with `error` set when it cannot.
// A path holding a NUL byte is refused without asking the system, which would read a
// shorter path.
bool stat_input_file(const std::filesystem::path& path, InputFileStatus& status, IoError& error);

}  // namespace korvane
