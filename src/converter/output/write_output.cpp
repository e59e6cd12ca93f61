/*
 * Puts a finished block of bytes on disk under a reserved name by filling a temporary file in the
 * same folder and renaming it into place. The conflict policy is applied twice, once by a look at
 * the target and once by the rename itself. The caller's reservation is shared state: a move to
 * another numbered name replaces it, so the path is read from it afresh at each step. The
 * temporary file is a local value, so an early return deletes it.
 */
#include "converter/output/write_output.h"

#include <sys/stat.h>

#include <system_error>

#include "converter/output/stale_temp_sweep.h"

namespace korvane {
namespace {

constexpr const char* kWriteFailed = "Failed to write output file";

AppError write_failed(AppError error) { return error_with_context(std::move(error), kWriteFailed); }

// Uses lstat so that a link counts as something there even when its target is gone.
bool something_is_at(const std::filesystem::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

Status create_output_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!ec && std::filesystem::is_directory(folder, ec)) return {};
  // Reached when no call reported an error but the path is still no folder, so the message gets a
  // cause.
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  return io_error_context(IoError::from_errno(ec.value()), "Failed to create output directory");
}

void sweep_if_due(const std::filesystem::path& folder) {
  platform::FileCalls& calls = platform::file_calls();
  // An identity key resolves only the parent of the last name. The dummy name makes the folder
  // itself that parent, so two spellings of one folder, say through a link, share one claim.
  const std::string key = path_identity_key(folder / "x");
  if (!SweepRegistry::instance().claim_sweep(key, calls.monotonic_now())) return;
  sweep_stale_temp_outputs(folder, calls.wall_clock_now());
}

// Moves the output to the next free numbered name after the reservation's current one.
// Answers false when the search gave a skip; errors pass through.
Result<bool> take_next_name(ReservedOutput& reserved, const PathKeySet& sources) {
  PathKeySet claimed;
  // Searching from number + 1 keeps the current name out: a reservation numbered 2 continues at 3.
  // On a skip or failure the caller's reservation stays untouched.
  ReservationOutcome next =
      reserve_output_name(reserved.requested(), reserved.number() + 1, OnConflict::Rename, sources, claimed);
  if (next.failed()) return std::move(next.error());
  if (next.skipped()) return false;
  reserved = std::move(next.reservation());  // releases the old name
  return true;
}

WriteOutcome skipped(const ReservedOutput& reserved) { return WriteOutcome{true, reserved.path(), true}; }

}  // namespace

Result<WriteOutcome> write_output(std::span<const std::uint8_t> bytes, ReservedOutput& reserved, OnConflict policy,
                                  const PathKeySet& sources, std::optional<FileTime> source_time) {
  std::filesystem::path folder = reserved.path().parent_path();
  // A bare name such as "a.png" has an empty parent, which means the current folder.
  if (folder.empty()) folder = ".";
  KV_TRY(create_output_folder(folder));
  sweep_if_due(folder);

  auto created = create_temp_output_file(folder);
  if (!created.ok()) return write_failed(std::move(created).error());
  TempOutputFile temp = std::move(created).value();

  if (Status written = write_temp_output(temp, bytes); !written.ok()) return write_failed(std::move(written).error());

  // Set after the last write, which would change the time again, and before the close, since it
  // needs the descriptor. A failure here is only reported in the outcome.
  const bool date_applied = !source_time || set_temp_output_time(temp, *source_time);

  // Checked under every policy, overwrite included.
  if (path_set_contains(sources, reserved.path())) {
    return error_from_format_args("Refusing to write over the source file: {}",
                                  path_plain_text(reserved.path().native()));
  }

  if (policy != OnConflict::Overwrite && something_is_at(reserved.path())) {
    if (policy == OnConflict::Skip) return skipped(reserved);
    KV_ASSIGN_OR_RETURN(moved, take_next_name(reserved, sources));
    if (!moved) return skipped(reserved);
  }

  if (Status flushed = flush_and_close_temp_output(temp); !flushed.ok()) return write_failed(std::move(flushed).error());

  // Only overwrite may replace a file; otherwise the rename itself checks that the name is
  // free, so a file that appeared after the check above is never lost.
  const InstallMode mode = policy == OnConflict::Overwrite ? InstallMode::Replace : InstallMode::NoReplace;
  // NameTaken leaves the flushed temporary file in place, so another pass only retries the rename
  // under the new name and writes no bytes again.
  for (;;) {
    auto installed = install_temp_output(temp, reserved.path(), mode);
    if (!installed.ok()) return write_failed(std::move(installed).error());
    if (installed.value() == InstallResult::Installed) break;
    if (policy == OnConflict::Skip) return skipped(reserved);
    KV_ASSIGN_OR_RETURN(moved, take_next_name(reserved, sources));
    if (!moved) return skipped(reserved);
  }
  return WriteOutcome{false, reserved.path(), date_applied};
}

Result<WriteOutcome> write_output_bytes(std::span<const std::uint8_t> bytes, ReservedOutput& reserved,
                                        OnConflict policy, const PathKeySet& sources) {
  return write_output(bytes, reserved, policy, sources, std::nullopt);
}

}  // namespace korvane
