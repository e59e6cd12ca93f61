/*
 * Moves a file to the Trash through a given service and checks the file system before and after,
 * not relying on the service's answer alone. The path must name a regular file at the start and
 * nothing at the end; otherwise the caller gets a failure with a text.
 */
#include "converter/runner/move_to_trash.h"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "converter/errors/app_error.h"
#include "platform/trash.h"

namespace korvane {

platform::Outcome move_to_trash(const std::filesystem::path& path) {
  return move_to_trash_with(path, &platform::move_path_to_trash);
}

platform::Outcome move_to_trash_with(const std::filesystem::path& path, const TrashFn& service) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return platform::Outcome::failure(
        fmt::format("the file could not be found ({})", IoError::from_errno(errno).text()));
  }
  // A link is never followed: what the user listed is what would go to the Trash.
  if (!S_ISREG(info.st_mode)) return platform::Outcome::failure("it is not an ordinary file");
  platform::Outcome moved = service(path);
  if (!moved.ok()) return moved;
  // Other errors, such as a denied lookup, do not prove the file is gone, so they count as
  // failure.
  if (::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    return platform::Outcome::success();
  }
  return platform::Outcome::failure("the Trash did not take it");
}

}  // namespace korvane
