/*
 * Lets one process at a time through start-up by locking a file in the runtime folder, polling
 * instead of blocking so that the wait can end at a limit.
 */
#include "integration/startup/startup_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

#include "platform/user_folders.h"

namespace korvane {

std::filesystem::path startup_lock_path() {
  const std::filesystem::path folder = platform::runtime_folder();
  if (folder.empty()) return {};
  return folder / "com.ravelostudio.korvane.startup.lock";
}

std::optional<platform::UniqueFd> acquire_startup_lock(const std::filesystem::path& path,
                                                       std::chrono::milliseconds limit,
                                                       std::chrono::milliseconds poll) {
  if (path.empty()) return std::nullopt;
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno == EINTR) continue;
    // The time is checked after a try, so even a limit of zero makes one attempt, and the last
    // sleep can run past the limit by about one poll interval.
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace korvane
