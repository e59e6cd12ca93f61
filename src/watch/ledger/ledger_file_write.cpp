/*
 * Replaces a file by writing a temporary file beside it, named after the process id, and renaming
 * that over the target once it is flushed and closed. The first error is kept, skips the steps
 * that would finish the job, and becomes the result.
 */
#include "watch/ledger/ledger_file_write.h"

#include <fmt/format.h>
#include <unistd.h>

#include "platform/fs.h"

namespace korvane {

// Interim: a temporary file beside the ledger, flushed, renamed over it.
Status write_ledger_file(const std::filesystem::path& path, std::string_view text) {
  platform::FileCalls& calls = platform::file_calls();
  const std::filesystem::path temp = path.string() + fmt::format(".tmp-{}", ::getpid());
  int raw = -1;
  // A leftover under the same name, as from an ended process whose id came round again, fails the
  // exclusive create, so it is removed and the create tried once more.
  if (int error = calls.create_exclusive(temp.c_str(), 0666, raw); error != 0) {
    calls.remove_file(temp.c_str());
    if (error = calls.create_exclusive(temp.c_str(), 0666, raw); error != 0) {
      return AppError::io(IoError::from_errno(error));
    }
  }
  platform::UniqueFd fd(raw);
  int error = 0;
  while (!text.empty()) {
    std::size_t written = 0;
    error = calls.write_some(fd.get(), text.data(), text.size(), written);
    if (error != 0 || written == 0) break;
    text.remove_prefix(written);
  }
  // A write that takes zero bytes without an error ends the loop with text left over; that counts
  // as a failure, so a short file is not renamed into place.
  if (error == 0 && !text.empty()) error = EIO;
  if (error == 0) error = calls.flush_to_disk(fd.get());
  if (const int close_error = fd.close(); error == 0) error = close_error;
  if (error == 0) error = calls.rename_replace(temp.c_str(), path.c_str());
  if (error != 0) {
    calls.remove_file(temp.c_str());
    return AppError::io(IoError::from_errno(error));
  }
  return {};
}

}  // namespace korvane
