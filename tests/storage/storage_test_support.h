#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "storage/settings_host.h"
#include "support/test_support.h"

namespace korvane::test {

// HOME and XDG_CONFIG_HOME in a fresh temporary folder for as long as it lives; the
// application's folder is <temp>/config/Korvane.
class ConfigHome {
 public:
  ConfigHome()
      : home_("HOME", (temp_ / "home").c_str()), config_("XDG_CONFIG_HOME", (temp_ / "config").c_str()) {}

  std::filesystem::path folder() const { return temp_.path() / "config/Korvane"; }
  std::filesystem::path settings_file() const { return folder() / "settings.json"; }
  const std::filesystem::path& root() const { return temp_.path(); }

  void write_settings_text(const std::string& text) const {
    std::filesystem::create_directories(folder());
    write_file_text(settings_file(), text);
  }

 private:
  TempDir temp_;
  ScopedEnv home_;
  ScopedEnv config_;
};

// The names in a folder, sorted.
std::vector<std::string> file_names_in(const std::filesystem::path& folder);

// Whether some thread holds settings_lock() at this moment (asked from another thread, as
// std::mutex cannot be asked by its owner).
bool settings_lock_is_held();

// One call the commands made into the shell, and whether settings_lock() was held then.
struct HostCall {
  std::string what;  // "is_enabled", "enable", "disable", "background true", "tray", "preview <path>"
  bool lock_held = false;
  bool operator==(const HostCall&) const = default;
};

// A start-at-sign-in manager over one imagined entry; each part can be told to fail. Its
// disable() asks first, as the real one does.
class FakeAutostart : public AutostartManager {
 public:
  explicit FakeAutostart(std::vector<HostCall>& calls) : calls_(calls) {}
  bool entry = false;
  bool question_fails = false, enable_fails = false, disable_fails = false;
  std::string error_text = "the manager failed.";

  AutostartAnswer is_enabled() override;
  platform::Outcome enable() override;
  platform::Outcome disable() override;

 private:
  std::vector<HostCall>& calls_;
};

// A shell whose pieces record every call in one list, in order.
class RecordingHost {
 public:
  RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  std::vector<HostCall> calls;
  FakeAutostart autostart{calls};
  SettingsHost host;
};

}  // namespace korvane::test
