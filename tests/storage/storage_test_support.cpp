/*
 * Supplies the storage tests with a folder listing, a probe for the settings lock and fakes for
 * the shell. Every fake call first appends its name and the lock's state to one shared list, so a
 * test can check both the order of calls and whether the lock was held.
 */
#include "storage_test_support.h"

#include <algorithm>
#include <thread>

#include "storage/settings/settings_file.h"

namespace korvane::test {

std::vector<std::string> file_names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool settings_lock_is_held() {
  bool taken = false;
  std::thread probe([&] {
    taken = settings_lock().try_lock();
    // A mutex must be released by the thread that took it, so this happens inside the probe.
    if (taken) settings_lock().unlock();
  });
  probe.join();
  return !taken;
}

AutostartAnswer FakeAutostart::is_enabled() {
  calls_.push_back({"is_enabled", settings_lock_is_held()});
  return question_fails ? AutostartAnswer::failure(error_text) : AutostartAnswer::answer(entry);
}

platform::Outcome FakeAutostart::enable() {
  calls_.push_back({"enable", settings_lock_is_held()});
  if (enable_fails) return platform::Outcome::failure(error_text);
  entry = true;
  return platform::Outcome::success();
}

platform::Outcome FakeAutostart::disable() {
  calls_.push_back({"disable", settings_lock_is_held()});
  // This question is recorded as well, so one disable() adds "disable" and then "is_enabled". An
  // entry that is already off succeeds even with disable_fails set.
  if (is_enabled().enabled == false) return platform::Outcome::success();
  if (disable_fails) return platform::Outcome::failure(error_text);
  entry = false;
  return platform::Outcome::success();
}

RecordingHost::RecordingHost() {
  host.autostart = &autostart;
  // The callbacks keep a pointer to this object, which is why it cannot be copied.
  host.set_run_in_background = [this](bool on) {
    calls.push_back({on ? "background true" : "background false", settings_lock_is_held()});
  };
  host.request_tray_refresh = [this] { calls.push_back({"tray", settings_lock_is_held()}); };
  host.allow_file_preview = [this](const std::filesystem::path& path) {
    calls.push_back({"preview " + path.native(), settings_lock_is_held()});
  };
}

}  // namespace korvane::test
