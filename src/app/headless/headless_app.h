#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/headless/command_pools.h"
#include "app/headless/stand_in_window.h"
#include "app/managed_states.h"
#include "context/asset_scope.h"
#include "platform/recording_emitter.h"
#include "platform/task_pools.h"

namespace korvane {

// The application without a window, for `korvane-dev invoke` and in-process tests: the real
// managed states, pools and asset scope; events are recorded; the main thread is a thread of
// its own running queued work in order; the window "main" is a stand-in that only records
// what was asked of it. Going away, it waits for the work already started.
class HeadlessApp final : public Application {
 public:
  explicit HeadlessApp(ManagedStates states = ManagedStates::create({}, false),
                       const std::vector<std::filesystem::path>& scope_folders = {});
  ~HeadlessApp() override;

  platform::Outcome emit(std::string_view event, std::string_view json) override;

  ConverterState& converter_state() override { return *states_.converter; }
  WatchState& watch_state() override { return *states_.watch; }
  IntegrationState& integration_state() override { return *states_.integration; }
  BackgroundState& background_state() override { return *states_.background; }

  void run_on_main_thread(std::function<void()> work) override;
  bool is_main_thread() const override;
  void spawn_task(std::function<void()> task) override { pools_.spawn_task(std::move(task)); }
  void spawn_blocking(std::function<void()> body) override { pools_.spawn_blocking(std::move(body)); }
  AssetScope& asset_scope() override { return scope_; }

  bool has_window(std::string_view label) override { return window_.has(label); }
  bool is_window_visible(std::string_view label) override { return window_.is_visible(label); }
  platform::Outcome show_window(std::string_view label) override { return window_.show(label); }
  platform::Outcome hide_window(std::string_view label) override { return window_.hide(label); }
  platform::Outcome focus_window(std::string_view label) override { return window_.focus(label); }
  void save_window_state() override { window_state_saves_.fetch_add(1); }
  TrayPlatform* tray_platform() override { return tray_platform_; }
  void request_exit(int status) override;

  // --- for tests and the invoke tool ---
  const platform::RecordingEmitter& recorded_events() const { return events_; }
  // Runs `work` on the main thread and waits until it has run.
  void run_on_main_thread_and_wait(std::function<void()> work);
  // How often the stand-in window was shown and focused.
  int main_window_shows() const { return window_.shows(); }
  int main_window_focuses() const { return window_.focuses(); }
  int window_state_saves() const { return window_state_saves_.load(); }
  // The status of the first exit request, once one was made.
  std::optional<int> exit_status() const;
  // Gives the application a tray platform (a fake in tests); none by default.
  void set_tray_platform(TrayPlatform* platform) { tray_platform_ = platform; }

 private:
  ManagedStates states_;
  AssetScope scope_;
  platform::RecordingEmitter events_;
  StandInWindow window_{false};
  std::atomic<int> window_state_saves_{0};
  TrayPlatform* tray_platform_ = nullptr;
  mutable std::mutex exit_mutex_;
  std::optional<int> exit_status_;

  // The main thread: one thread running queued work in order.
  std::unique_ptr<platform::TaskPool> main_queue_;
  std::thread::id main_thread_;
  CommandPools pools_;
};

}  // namespace korvane
