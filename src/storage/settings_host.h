#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/outcome.h"

namespace korvane {

// The start-at-sign-in manager's answer to whether its entry exists.
struct AutostartAnswer {
  std::optional<bool> enabled;  // none: the manager could not tell
  std::string error;            // why it could not tell

  static AutostartAnswer answer(bool on) { return {on, {}}; }
  static AutostartAnswer failure(std::string text) { return {std::nullopt, std::move(text)}; }
};

// The start-at-sign-in entry, as the desktop shell manages it. Called by the settings
// commands on their own thread while they hold settings_lock(), so an implementation must
// not take that lock.
class AutostartManager {
 public:
  virtual ~AutostartManager() = default;
  // Whether the entry exists, or the manager's error text.
  virtual AutostartAnswer is_enabled() = 0;
  // Creates the entry; success or the manager's error text.
  virtual platform::Outcome enable() = 0;
  // Removes the entry. Asks is_enabled() first: an answer of false does nothing and
  // succeeds; true or a failed question removes it. Success or the manager's error text.
  virtual platform::Outcome disable() = 0;
};

// Stands in until the desktop's own manager exists: it cannot tell whether an entry exists
// and cannot make one; removing succeeds, as there is nothing it could have made.
AutostartManager& unavailable_autostart();

// What the settings, preset and macro commands need of the desktop shell. A default host
// has the stand-in manager and no other piece.
struct SettingsHost {
  // Never null; the stand-in until the desktop's manager is given.
  AutostartManager* autostart = &unavailable_autostart();
  // Stores the saved runInBackground into the shell's background state (one atomic
  // exchange). Empty when that state is not registered: the step is skipped.
  std::function<void(bool)> set_run_in_background;
  // Asks for the menu-bar icon to be brought up to date; returns at once.
  std::function<void()> request_tray_refresh;
  // Lets the page show a written picture; never fails its caller.
  std::function<void(const std::filesystem::path&)> allow_file_preview;
};

}  // namespace korvane
