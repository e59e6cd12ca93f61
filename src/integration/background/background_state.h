#pragma once

#include <atomic>

namespace korvane {

// The managed state of background mode: four flags, each read and written atomically.
class BackgroundState {
 public:
  explicit BackgroundState(bool run_in_background_setting = false) : run_in_background(run_in_background_setting) {}
  BackgroundState(const BackgroundState&) = delete;
  BackgroundState& operator=(const BackgroundState&) = delete;

  std::atomic<bool> run_in_background;     // keep running with a tray icon while a folder is watched
  std::atomic<bool> refresh_pending{false};  // a tray refresh is posted and has not started
  std::atomic<bool> ready{false};          // start-up has finished
  std::atomic<bool> hidden{false};         // the main window is hidden
};

}  // namespace korvane
