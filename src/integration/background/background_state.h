#pragma once

#include <atomic>
#include <memory>

#include "integration/tray/tray.h"

namespace korvane {

// The managed state of background mode: four flags, each read and written atomically, and
// the tray once it was shown.
class BackgroundState {
 public:
  explicit BackgroundState(bool run_in_background_setting = false) : run_in_background(run_in_background_setting) {}
  BackgroundState(const BackgroundState&) = delete;
  BackgroundState& operator=(const BackgroundState&) = delete;

  std::atomic<bool> run_in_background;     // keep running with a tray icon while a folder is watched
  std::atomic<bool> refresh_pending{false};  // a tray refresh is posted and has not started
  std::atomic<bool> ready{false};          // start-up has finished
  std::atomic<bool> hidden{false};         // the main window is hidden

  // Made by the first tray shown and kept until the application ends; main thread only.
  std::unique_ptr<TrayHandles> tray;
};

}  // namespace korvane
