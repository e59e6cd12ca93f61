/*
 * Starts openbox as a child process and polls for a file that openbox's startup command creates,
 * so the constructor returns once the manager is up, or after ten seconds without it. The child's
 * pid links the two ends: the destructor asks that process to stop and then reaps it.
 */
#include "window_manager.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace korvane::test {

WindowManager::WindowManager(const std::filesystem::path& scratch) {
  const std::filesystem::path ready = scratch / "window-manager-ready";
  std::vector<std::string> args{"openbox", "--sm-disable", "--startup", "touch " + ready.string()};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&pid_, "openbox", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // POSIX leaves the pid unspecified when the spawn fails, so it is reset; the destructor could
    // otherwise signal an unrelated process.
    pid_ = -1;
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(ready)) {
      running_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

WindowManager::~WindowManager() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace korvane::test
