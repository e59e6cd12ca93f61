#pragma once

#include <filesystem>
#include <string>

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

// Whether some thread holds settings_lock() at this moment (asked from another thread, as
// std::mutex cannot be asked by its owner).
bool settings_lock_is_held();

}  // namespace korvane::test
