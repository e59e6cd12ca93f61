#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "converter/errors/result.h"
#include "storage/records/app_settings.h"

namespace korvane {

// The one lock around every read-modify-write of settings.json, process-wide, made on first
// use. Not re-entrant. Taken by every settings, preset and macro command from before its
// first load until after its last save, by start-up around its reads, and by
// load_startup_flags; the functions below never take it themselves (but that one).
std::mutex& settings_lock();

// config_dir()/"settings.json"; the settings folder is created when missing. Errors:
// "Failed to get config directory", "Failed to create config directory".
Result<std::filesystem::path> settings_path();

// settings_path() then load_settings_from(). The caller holds settings_lock().
Result<AppSettings> load_settings();

// Reads the settings file. A missing file gives the default settings. Other read errors are
// tried 4 times, 25, 50, 75 and 100 ms apart, then fail with "Failed to read settings file".
// A file that does not read strictly is damaged: it is moved aside under its name followed
// by ".corrupt-<local time %Y%m%d-%H%M%S>" (then "-1" to "-99"), what can be read of it is
// salvaged key by key and, when it was moved aside, written back in its place. Never fails
// on a damaged file; every step is logged at warn level.
Result<AppSettings> load_settings_from(const std::filesystem::path& path);

// Writes the record, pretty-printed without a final line break, through
// write_file_atomically. Error: "Failed to write settings file" over the system's error.
Status write_settings(const AppSettings& settings, const std::filesystem::path& path);

// settings_path() then write_settings(); its errors pass through.
Status save_settings_file(const AppSettings& settings);

// The two switches start-up needs before anything else.
struct StartupFlags {
  bool run_in_background = false;
  bool launch_at_login = false;
};
// Takes settings_lock() itself; false/false when the settings cannot be loaded (not logged).
StartupFlags load_startup_flags();

// A settings error as the user sees it: its context sentence alone, without its causes.
std::string settings_error_text(const AppError& error);

}  // namespace korvane
