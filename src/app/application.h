#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/event_emitter.h"
#include "platform/outcome.h"

namespace korvane {

class AssetScope;
class BackgroundState;
class ConverterState;
class IntegrationState;
class TrayPlatform;
class WatchState;

// The running application as commands, the setup hook, the run events and the watch folder
// see it. The desktop layer implements it with its window; HeadlessApp implements it without
// one (korvane-dev invoke and tests). No GUI type appears here.
class Application : public platform::EventEmitter {
 public:
  // The managed states, made at start-up in this order and kept until the process ends.
  virtual ConverterState& converter_state() = 0;
  virtual WatchState& watch_state() = 0;
  virtual IntegrationState& integration_state() = 0;
  virtual BackgroundState& background_state() = 0;

  // emit(event, json) from EventEmitter: sends an event to every listener of the page, from
  // any thread. The name must be lower-case letters and hyphens and the payload JSON text.

  // Runs `work` on the main thread: at once when called there, else queued to it.
  virtual void run_on_main_thread(std::function<void()> work) = 0;
  virtual bool is_main_thread() const = 0;

  // Starts a command task on the task pool (short work that does not wait for long).
  virtual void spawn_task(std::function<void()> task) = 0;
  // Runs a body that blocks (file and picture work) on the blocking pool, which grows with
  // the bodies running at once.
  virtual void spawn_blocking(std::function<void()> body) = 0;

  // The files and folders the page may load through asset URLs (see allow_file_preview).
  virtual AssetScope& asset_scope() = 0;

  // Windows by label; "main" is the only one. Called off the main thread, an operation is
  // posted to it and success is answered at once. A missing window fails with
  // "Window {label} not found".
  virtual bool has_window(std::string_view label) = 0;
  virtual bool is_window_visible(std::string_view label) = 0;
  virtual platform::Outcome show_window(std::string_view label) = 0;  // unminimises too
  virtual platform::Outcome hide_window(std::string_view label) = 0;
  virtual platform::Outcome focus_window(std::string_view label) = 0;

  // Writes the window geometry to .window-state.json now (also done at exit).
  virtual void save_window_state() = 0;

  // Where menu-bar (tray) icons are made; null where there is no notification area (the
  // default). Main thread only.
  virtual TrayPlatform* tray_platform() { return nullptr; }

  // Ends the application with this exit status: the exit handling (watch workers, window
  // state, log) runs on the main thread, then the process ends. Callable from any thread.
  virtual void request_exit(int status) = 0;
};

// The text of an operation on a window that does not exist.
inline std::string window_not_found(std::string_view label) {
  return "Window " + std::string(label) + " not found";
}

}  // namespace korvane
