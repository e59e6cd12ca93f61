#pragma once

// What the desktop application holds inside: GTK and WebKit objects and the state around
// them. Only the files of this folder include it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/host/host_services.h"
#include "app/window_state_file.h"
#include "context/asset_scope.h"
#include "integration/tray/tray_platform.h"
#include "platform/desktop/desktop_app.h"
#include "platform/task_pools.h"

namespace korvane::desktop {

// Files dragged over the page: the paths of the drag and what the page was told.
struct DropState {
  enum class Request { None, Enter, Drop };
  Request pending = Request::None;
  bool entered = false;
  bool dropping = false;
  std::vector<std::string> paths;
  double x = 0;
  double y = 0;
};

struct DesktopApp::Shell {
  DesktopApp* app = nullptr;
  DesktopSetup setup;
  std::thread::id main_thread;
  std::unique_ptr<AssetScope> scope;
  // Dialogs, notifications, the opener and window operations for the page's host commands.
  std::unique_ptr<HostServices> host_services;

  GtkWidget* window = nullptr;  // null once the window was destroyed
  // What other threads may ask about the window, kept by the main thread.
  std::atomic<bool> window_exists{false};
  std::atomic<bool> window_visible{false};
  WebKitWebView* view = nullptr;
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool page_loaded = false;

  // The geometry of "main" as last seen while not maximised, and whether it is maximised.
  std::optional<WindowGeometry> geometry;
  bool maximized = false;
  std::map<std::string, WindowGeometry> saved_states;

  std::optional<int> exit_status;
  bool loop_running = false;
  DropState drop;

  std::unique_ptr<platform::TaskPool> tasks;
  std::unique_ptr<platform::BlockingPool> blocking;
  std::unique_ptr<TrayPlatform> tray_platform;
};

// The parts of the shell, one file each.
bool create_main_window(DesktopApp::Shell& shell, std::string& error);
std::unique_ptr<HostServices> make_host_services(DesktopApp::Shell& shell);
void restore_main_window_geometry(DesktopApp::Shell& shell);
void record_main_window_geometry(DesktopApp::Shell& shell);
void save_window_states(DesktopApp::Shell& shell);
void register_uri_schemes(DesktopApp::Shell& shell);
void install_page_bridge(DesktopApp::Shell& shell);
void deliver_event(DesktopApp::Shell& shell, std::string_view event, std::string_view json);
void install_file_drop(DesktopApp::Shell& shell);
std::unique_ptr<TrayPlatform> make_indicator_tray_platform(DesktopApp::Shell& shell);

}  // namespace korvane::desktop
