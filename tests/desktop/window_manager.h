#pragma once

#include <sys/types.h>

#include <filesystem>

namespace korvane::test {

// A window manager (openbox) on the test's display, for the window operations only a
// manager carries out (maximising). Started before the window is built; ended with it.
class WindowManager {
 public:
  // Waits until the manager runs; running() says whether it did.
  explicit WindowManager(const std::filesystem::path& scratch);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool running() const { return running_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
};

}  // namespace korvane::test
