#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/headless/command_pools.h"
#include "app/headless/stand_in_window.h"
#include "app/managed_states.h"
#include "context/asset_scope.h"

namespace korvane::devhost {

// The application as the development host runs it: the real managed states, pools and asset
// scope; the GLib main loop of the process is its main thread; events go to every page
// connected over the WebSocket; the window "main" is a stand-in that only keeps its flags.
class DevhostApp final : public Application {
 public:
  using Broadcast = std::function<void(std::string_view event, std::string_view json)>;

  // Made on the thread that runs the default GLib main context.
  DevhostApp(ManagedStates states, const std::vector<std::filesystem::path>& scope_folders, Broadcast broadcast,
             std::function<void()> quit);
  ~DevhostApp() override;

  platform::Outcome emit(std::string_view event, std::string_view json) override;

  ConverterState& converter_state() override { return *states_.converter; }
  WatchState& watch_state() override { return *states_.watch; }
  IntegrationState& integration_state() override { return *states_.integration; }
  BackgroundState& background_state() override { return *states_.background; }

  void run_on_main_thread(std::function<void()> work) override;
  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void spawn_task(std::function<void()> task) override { pools_.spawn_task(std::move(task)); }
  void spawn_blocking(std::function<void()> body) override { pools_.spawn_blocking(std::move(body)); }
  AssetScope& asset_scope() override { return scope_; }

  bool has_window(std::string_view label) override { return window_.has(label); }
  bool is_window_visible(std::string_view label) override { return window_.is_visible(label); }
  platform::Outcome show_window(std::string_view label) override { return window_.show(label); }
  platform::Outcome hide_window(std::string_view label) override { return window_.hide(label); }
  platform::Outcome focus_window(std::string_view label) override { return window_.focus(label); }
  void save_window_state() override {}
  void request_exit(int status) override;

  // Ends the pools (their work may still emit).
  void shut_down() { pools_.shut_down(); }

 private:
  ManagedStates states_;
  AssetScope scope_;
  Broadcast broadcast_;
  std::function<void()> quit_;
  const std::thread::id main_thread_;
  StandInWindow window_{true};
  CommandPools pools_;
};

}  // namespace korvane::devhost
