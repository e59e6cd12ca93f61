#pragma once

// Start at sign-in as an XDG autostart entry:
// `${XDG_CONFIG_HOME:-$HOME/.config}/autostart/korvane.desktop`, which starts the program
// with "--autostart" when the user signs in.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/settings_host.h"

namespace korvane {

// The entry's path; empty when no home folder is known.
std::filesystem::path autostart_entry_path();

// One argument of an Exec key as the Desktop Entry rules want it: quoted when it holds a
// reserved character (with ", `, $ and \ escaped inside the quotes), "%" doubled, and then
// escaped as a string value (\ doubled, control characters as \n, \t, \r).
std::string desktop_exec_argument(std::string_view argument);

// The entry that starts `executable` with "--autostart" (through /usr/bin/env when its path
// holds a "%", which GLib's sessions would otherwise refuse).
std::string autostart_entry_text(const std::filesystem::path& executable);

// Whether an entry's text enables it: in its [Desktop Entry] group neither Hidden=true nor
// X-GNOME-Autostart-enabled=false.
bool autostart_entry_enables(std::string_view text);

// The start-at-sign-in manager of the desktop program: the entry exists when it is a regular
// file that enables the start; enable writes it atomically, disable removes it.
class XdgAutostart final : public AutostartManager {
 public:
  explicit XdgAutostart(std::filesystem::path executable) : executable_(std::move(executable)) {}

  AutostartAnswer is_enabled() override;
  platform::Outcome enable() override;
  platform::Outcome disable() override;

 private:
  std::filesystem::path executable_;
};

}  // namespace korvane
