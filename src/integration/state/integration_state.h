#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/settings_host.h"

namespace korvane {

class OpenFilesClock;
class SingleInstance;
struct UpdaterSetup;

// The managed state of files handed to the application: those waiting for the page to ask,
// those waiting for the next "open-files" event, and the flags around them. The two locks
// are never held together.
class IntegrationState {
 public:
  IntegrationState() = default;
  IntegrationState(const IntegrationState&) = delete;
  IntegrationState& operator=(const IntegrationState&) = delete;

  // Files handed over before the page asked for them; each path at most once.
  std::mutex pending_mutex;
  std::vector<std::filesystem::path> pending_launch_files;

  // Path texts waiting for the next "open-files" event; each text at most once.
  std::mutex open_files_mutex;
  std::vector<std::string> open_files_queue;

  std::atomic<bool> ui_ready{false};            // the page has asked for its files
  std::atomic<bool> emitter_running{false};     // an open-files task is scheduled or running
  std::atomic<bool> update_in_progress{false};  // an update is being downloaded and installed

  // The desktop services behind these files, given at start-up before the first command
  // can run and never replaced afterwards. Empty ones are not available (headless runs):
  // start at sign-in falls back to the settings' stand-in, updates answer that no updater
  // is configured, and a restart has no instance to release.
  std::unique_ptr<AutostartManager> autostart;
  std::shared_ptr<const UpdaterSetup> updater;
  // The single-instance holder, released before the program replaces itself.
  std::shared_ptr<SingleInstance> single_instance;
  // The time seam of the open-files emitter; null: the real clock.
  OpenFilesClock* open_files_clock = nullptr;
};

std::unique_ptr<IntegrationState> new_integration_state(std::vector<std::filesystem::path> launch_files);

}  // namespace korvane
