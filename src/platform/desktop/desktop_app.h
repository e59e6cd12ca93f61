#pragma once

// The desktop application on GTK 3 and WebKitGTK: the window "main" with the embedded page
// on korvane://localhost/, local pictures on asset://localhost/, the page bridge (a
// script-message handler "korvane" with reply, and events delivered by evaluating
// window.__KORVANE__.dispatch), file drops as drag-enter / drag-leave / drag-drop events,
// host commands ("plugin:<plugin>|<operation>") checked against the window's capability,
// the window-state file, and the main loop with SIGTERM and SIGINT ending it with 0.
// This header names no GTK type: only the files of this folder include GTK and WebKit.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/application.h"
#include "app/dispatch/command_table.h"
#include "app/managed_states.h"
#include "context/app_context.h"

namespace korvane::desktop {

struct DesktopSetup {
  const AppContext* context = nullptr;  // outlives the application
  const CommandTable* commands = nullptr;  // outlives the application
  ManagedStates states;
  // The window-state file; with `restore_window_state` false the saved geometry of "main"
  // is not applied (it is still recorded and saved).
  std::filesystem::path window_state_file;
  bool restore_window_state = true;
  // Started by WebKitWebDriver (the "--automation" argument): the webview is driven by it
  // and the page's console messages go to standard output, where its tests read them.
  bool automation = false;
  // Where the page's local storage and the webview's cache live.
  std::filesystem::path website_data_folder;
  std::filesystem::path website_cache_folder;
  // Run on the main thread once the loop runs.
  std::function<void(Application&)> setup_hook;
  // A close request of "main": true keeps the window open.
  std::function<bool(Application&)> close_requested;
  // Run on the main thread when the loop has ended, before the process ends.
  std::function<void(Application&)> exit_hook;
};

class DesktopApp final : public Application {
 public:
  // Starts GTK and builds the hidden window with its page. No display, or any other failure,
  // gives the reason instead.
  struct Built {
    std::unique_ptr<DesktopApp> app;
    std::string error;
  };
  static Built build(DesktopSetup setup);
  ~DesktopApp() override;

  // Runs the main loop until an exit is requested or the last window has closed, then the
  // exit hook and the window-state save; answers the exit status. The caller ends the process.
  int run();

  platform::Outcome emit(std::string_view event, std::string_view json) override;
  ConverterState& converter_state() override;
  WatchState& watch_state() override;
  IntegrationState& integration_state() override;
  BackgroundState& background_state() override;
  void run_on_main_thread(std::function<void()> work) override;
  bool is_main_thread() const override;
  void spawn_task(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> body) override;
  AssetScope& asset_scope() override;
  bool has_window(std::string_view label) override;
  bool is_window_visible(std::string_view label) override;
  platform::Outcome show_window(std::string_view label) override;
  platform::Outcome hide_window(std::string_view label) override;
  platform::Outcome focus_window(std::string_view label) override;
  void save_window_state() override;
  TrayPlatform* tray_platform() override;
  void request_exit(int status) override;

  // --- for the window tests (main thread) ---
  // Spins the main loop until `done` answers true or the time has passed.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Whether the page has finished loading.
  bool page_loaded() const;
  // Runs `body` in the page as the body of an async function and answers the JSON text of
  // its awaited result, or nothing (with the reason in `error`).
  std::optional<std::string> run_page_script(std::string_view body, std::chrono::milliseconds timeout,
                                             std::string* error = nullptr);
  // One pixel (RGBA) of a snapshot of the visible page.
  std::optional<std::array<std::uint8_t, 4>> snapshot_pixel(int x, int y, std::chrono::milliseconds timeout);

  struct Shell;

 private:
  DesktopApp() = default;
  // Runs an operation on the window `label` on the main thread (posted there from others).
  platform::Outcome on_window(std::string_view label, void (*operation)(Shell&));

  std::unique_ptr<Shell> shell_;
};

}  // namespace korvane::desktop
