#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>

#include "converter/encode/encoder_threads.h"
#include "converter/errors/app_error.h"
#include "converter/records/conversion_options.h"
#include "converter/records/conversion_result.h"
#include "converter/records/on_conflict.h"
#include "converter/runner/cancel_check.h"

namespace korvane {

// The picture was written. `result.outputPath` is the final path as text.
struct PathConverted {
  ConversionResult result;
  std::filesystem::path finalPath;
  // The path that was asked for, only when the picture ended up elsewhere.
  std::optional<std::filesystem::path> requestedPath;
  // An existing file at the requested path was replaced.
  bool replacedExisting = false;
};
// The requested path exists and the policy is skip: nothing was written.
struct PathSkipped {
  std::filesystem::path requestedPath;
};
struct PathFailed {
  AppError error;
};
using PathOutcome = std::variant<PathConverted, PathSkipped, PathFailed>;

// Converts one input to an output path of the caller's choice (watch folders, macros, the
// developer tool). When something is at the requested path, or it names the input itself:
// skip answers Skipped; rename writes the first free sibling "<stem>-<n>.<ext>" (n up to
// 9999, then the current time in milliseconds); overwrite writes a temporary sibling
// "<stem>.korvn-tmp-<pid>-<counter>.<ext>" and renames it over the existing file once the
// conversion succeeded. The input is never replaced: a requested path that names it is
// treated as rename under every policy but skip. Missing folders are created. Every failure,
// an internal fault included, is an answer; no temporary file is left behind.
PathOutcome convert_to_path(const std::filesystem::path& input, const std::filesystem::path& requested,
                            const ConversionOptions& options, OnConflict policy, const CancelCheck& cancel,
                            EncoderThreads threads = EncoderThreads::single_job());

// "<stem>.korvn-tmp-<pid>-<counter>" and ".<ext>" when the requested path has an extension,
// beside the requested path.
std::filesystem::path replacement_temp_path(const std::filesystem::path& requested, std::uint64_t pid,
                                            std::uint64_t counter);

// The numbered sibling "<stem>-<n>" and ".<ext>" when the requested path has an extension,
// in the requested path's folder ("output" for a missing stem).
std::filesystem::path numbered_sibling_path(const std::filesystem::path& requested, std::uint64_t n);

}  // namespace korvane
