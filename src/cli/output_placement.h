#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "converter/records/conversion_result.h"
#include "converter/records/on_conflict.h"
#include "cli/path_key.h"
#include "converter/records/conversion_options.h"

namespace korvane::cli {

// The source's file stem (byte for byte; "output" when the path has no file name), a dot and
// the format's keyword: holiday.photo.JPG with webp gives holiday.photo.webp.
std::filesystem::path output_file_name(const std::filesystem::path& source, OutputFormat format);

// Replacing a planned output is allowed only with --overwrite and when no source of the run
// and no output written earlier in the run has its key; otherwise the result gets a
// numbered name.
OnConflict job_conflict_policy(const std::filesystem::path& planned, bool overwrite, const PathKeySet& source_keys,
                               const PathKeySet& written_keys);

// The line (with its line feed) that explains why a result went to `written` instead of the
// requested path, or nothing when it went where it was planned.
std::optional<std::string> converted_note(const std::filesystem::path& source,
                                          const std::optional<std::filesystem::path>& requested,
                                          const std::filesystem::path& written, const PathKeySet& source_keys);

}  // namespace korvane::cli
