#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "converter/errors/result.h"
#include "converter/records/on_conflict.h"
#include "converter/output/name_reservation.h"
#include "converter/output/temp_output_file.h"
#include "converter/paths/path_keys.h"

namespace korvane {

// What write_output did.
struct WriteOutcome {
  // The output exists and the policy is skip: nothing was written.
  bool skipped = false;
  // The final path (after a rename, the reservation's new path); the reserved path when
  // skipped.
  std::filesystem::path path;
  // Whether the source's modification time was applied (true when none was asked for).
  bool date_applied = true;
};

// Puts encoded bytes on disk under the reserved name, atomically: creates the folder,
// sweeps stale temporary files (once per 600 seconds per folder), writes a temporary file
// beside the target, gives it the source's modification time, refuses to write over a
// source, applies the conflict policy again, flushes, and renames it into place. Under
// overwrite the rename replaces an existing file; under skip and rename it never does:
// a name taken meanwhile makes the result skipped (skip) or moves the output to the next
// free numbered name, whose reservation then replaces the caller's (rename). No path out
// of here leaves a temporary file behind.
Result<WriteOutcome> write_output(std::span<const std::uint8_t> bytes, ReservedOutput& reserved, OnConflict policy,
                                  const PathKeySet& sources, std::optional<FileTime> source_time);

// write_output without a file date to carry over (icon files).
Result<WriteOutcome> write_output_bytes(std::span<const std::uint8_t> bytes, ReservedOutput& reserved,
                                        OnConflict policy, const PathKeySet& sources);

}  // namespace korvane
