#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "json/read.h"
#include "platform/log.h"
#include "storage/records/app_settings_json.h"
#include "storage/settings/settings_file.h"
#include "storage/settings/stored_settings.h"
#include "storage/storage_commands.h"

namespace korvane {
namespace {

constexpr const char* kAutostartLogTarget = "korvane_lib::integration::autostart";

std::string without_final_periods(std::string text) {
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Makes the start-at-sign-in entry match the record's launchAtLogin, comparing with what
// the manager reports rather than with the stored switch, so an entry changed outside the
// application is put right. After a failed change the record takes the manager's state (or
// false when it cannot tell) and the failure's sentence is returned.
std::optional<std::string> bring_autostart_in_line(AppSettings& record, AutostartManager& manager) {
  const bool wanted = record.launchAtLogin;
  const AutostartAnswer current = manager.is_enabled();
  if (current.enabled == wanted) return std::nullopt;
  const platform::Outcome changed = wanted ? manager.enable() : manager.disable();
  if (changed.ok()) return std::nullopt;
  const AutostartAnswer after = manager.is_enabled();
  record.launchAtLogin = after.enabled.value_or(false);
  return (wanted ? "Korvane couldn't be set to start when you sign in: "
                 : "Korvane couldn't be removed from the apps that start when you sign in: ") +
         changed.error();
}

}  // namespace

CommandReply get_settings(const SettingsHost& host) {
  return reply_from_stored_settings([&](AppSettings& settings) {
    const AutostartAnswer answer = host.autostart->is_enabled();
    if (answer.enabled) {
      settings.launchAtLogin = *answer.enabled;
    } else {
      log::logger(kAutostartLogTarget)->warn("Start-at-sign-in state could not be read: {}", answer.error);
    }
    return json::to_text(settings);
  });
}

CommandReply save_settings(AppSettings settings, const SettingsHost& host) {
  std::optional<std::string> failure;
  bool run_in_background = false;
  {
    std::lock_guard lock(settings_lock());
    Result<std::filesystem::path> path = settings_path();
    // Without a settings folder nothing else runs: background mode and the icon stay as they are.
    if (!path.ok()) return CommandReply::error(settings_error_text(path.error()));

    Result<AppSettings> stored = load_settings_from(path.value());
    if (!stored.ok()) {
      failure = settings_error_text(stored.error());
    } else {
      // Only the preset and macro commands change these.
      settings.customPresets = std::move(stored->customPresets);
      settings.customMacros = std::move(stored->customMacros);
      const std::optional<std::string> autostart_failure = bring_autostart_in_line(settings, *host.autostart);
      if (Status written = write_settings(settings, path.value()); !written.ok()) {
        failure = settings_error_text(written.error());
      } else if (autostart_failure) {
        failure = without_final_periods(*autostart_failure) + ". Your other settings were saved.";
      }
    }
    // What the file holds now: after a failed write, the older stored value.
    Result<AppSettings> saved = load_settings_from(path.value());
    run_in_background = saved.ok() && saved->runInBackground;
  }
  if (host.set_run_in_background) host.set_run_in_background(run_in_background);
  if (host.request_tray_refresh) host.request_tray_refresh();
  return failure ? CommandReply::error(std::move(*failure)) : CommandReply::null();
}

}  // namespace korvane
