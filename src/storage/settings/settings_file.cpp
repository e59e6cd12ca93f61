/*
 * Loads and writes settings.json, repairing a damaged one on the way. A load reads the bytes with
 * retries and parses them strictly; if that fails, it moves the file aside, salvages what it can
 * and writes the result back, so loading can change the disk. A missing file gives defaults, while
 * one that cannot be read is an error. Only load_startup_flags takes settings_lock itself; other
 * callers must hold it across their whole load, change and write, or a concurrent change could be
 * lost.
 */
#include "storage/settings/settings_file.h"

#include <sys/stat.h>
#include <time.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#include "converter/decode/file_reader.h"
#include "json/read.h"
#include "platform/fs.h"
#include "platform/log.h"
#include "storage/atomic_write.h"
#include "storage/records/app_settings_json.h"
#include "storage/records/settings_recovery.h"
#include "watch/persist/config_dir.h"

namespace korvane {
namespace {

constexpr const char* kLogTarget = "korvane_lib::storage::settings";
// Four failed reads wait 25 + 50 + 75 + 100 = 250 ms in total before the error is returned, on the
// calling thread and under settings_lock if the caller holds it.
constexpr int kReadAttempts = 4;
constexpr std::chrono::milliseconds kReadPauseStep{25};
constexpr int kMoveAsideNames = 100;

std::shared_ptr<spdlog::logger> settings_log() { return log::logger(kLogTarget); }

// The file's bytes; none when it does not exist. Any other error is tried again.
Result<std::optional<FileBytes>> read_settings_bytes(const std::filesystem::path& path) {
  for (int attempt = 1;; ++attempt) {
    Result<FileBytes> bytes = read_whole_file(path);
    if (bytes.ok()) return std::optional<FileBytes>(std::move(bytes).value());
    // Absence is a normal answer and is not retried. It differs from an existing empty file, which
    // goes on to the parser and is treated as damaged.
    if (bytes.error().os_code() == ENOENT) return std::optional<FileBytes>();
    platform::file_calls().sleep_for(kReadPauseStep * attempt);
    if (attempt == kReadAttempts) return std::move(bytes).error().with_context("Failed to read settings file");
  }
}

// The stamp is 15 characters, well within the buffer. It resolves to one second, so two moves
// within a second share a stamp and move_aside has to add a number.
std::string local_time_stamp() {
  const time_t now = platform::file_calls().wall_clock_now().tv_sec;
  tm local{};
  ::localtime_r(&now, &local);
  std::array<char, 32> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &local);
  return std::string(text.data(), length);
}

// Any stat failure counts as a free name, a dangling link included; the rename that follows still
// refuses to replace.
bool has_status(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Moves the damaged file to the first free ".corrupt-" name. Never replaces anything: a name
// that turns out to be taken at the moment of the move is passed over like one seen taken.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& path) {
  platform::FileCalls& calls = platform::file_calls();
  const std::string base = path.native() + ".corrupt-" + local_time_stamp();
  for (int n = 0; n < kMoveAsideNames; ++n) {
    // The bare stamp comes first, then "-1" up to "-99", which makes the hundred names.
    const std::string candidate = n == 0 ? base : base + "-" + std::to_string(n);
    if (has_status(candidate)) continue;
    const int error = calls.rename_no_replace(path.c_str(), candidate.c_str());
    if (error == 0) return std::filesystem::path(candidate);
    if (error == EEXIST) continue;
    settings_log()->warn("Couldn't move {} aside: {}", path_plain_text(path.native()),
                         IoError::from_errno(error).text());
    return std::nullopt;
  }
  // Every name was taken. Nothing is logged here; load_damaged mentions the failed move in its own
  // warning.
  return std::nullopt;
}

// Puts the damaged file back after its salvage could not be written, so the next load
// salvages it again instead of starting from the defaults.
void move_back(const std::filesystem::path& moved, const std::filesystem::path& path) {
  // If another file has appeared at the path meanwhile, it stays and the damaged one keeps its
  // ".corrupt-" name.
  const int error = platform::file_calls().rename_no_replace(moved.c_str(), path.c_str());
  if (error != 0) {
    settings_log()->warn("{} could not be put back as {}: {}", path_plain_text(moved.native()),
                         path_plain_text(path.native()), IoError::from_errno(error).text());
  }
}

AppSettings load_damaged(const std::filesystem::path& path, std::string_view bytes, const std::string& strict_error) {
  // The move comes before any write, since write_settings would otherwise replace the only copy.
  // The contents are already in memory, so parsing does not need the file.
  const std::optional<std::filesystem::path> moved = move_aside(path);
  const std::string moved_text = moved ? path_plain_text(moved->native()) : "(could not be moved aside)";

  json::ReadResult<json::Value> parsed = json::parse(bytes);
  if (!parsed.ok() || !parsed->is_object()) {
    settings_log()->warn("settings.json was unreadable ({}); moved to {} and continuing with default settings",
                         strict_error, moved_text);
    // Nothing is written in this case. After a successful move the next load finds no file and
    // gives the defaults again.
    return AppSettings{};
  }
  AppSettings salvaged = recover_app_settings(parsed.value());
  settings_log()->warn(
      "settings.json had entries this version can't read ({}); the original is kept at {} and everything "
      "readable was recovered",
      strict_error, moved_text);
  // Only a file moved aside is replaced: the damaged bytes are never written over.
  if (moved) {
    // A failed write is only logged: the caller still gets the salvaged settings for this run.
    if (Status written = write_settings(salvaged, path); !written.ok()) {
      settings_log()->warn("Couldn't write recovered settings: {}", settings_error_text(written.error()));
      move_back(*moved, path);
    }
  }
  return salvaged;
}

}  // namespace

// A plain mutex, not recursive: a thread that already holds it must not call load_startup_flags.
std::mutex& settings_lock() {
  static std::mutex lock;
  return lock;
}

Result<std::filesystem::path> settings_path() {
  KV_ASSIGN_OR_RETURN(folder, config_dir());
  return folder / "settings.json";
}

Result<AppSettings> load_settings() {
  KV_ASSIGN_OR_RETURN(path, settings_path());
  return load_settings_from(path);
}

Result<AppSettings> load_settings_from(const std::filesystem::path& path) {
  KV_ASSIGN_OR_RETURN(bytes, read_settings_bytes(path));
  if (!bytes) return AppSettings{};
  // This is a view into bytes, which must stay alive until load_damaged has finished with it.
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // A file that passes the strict read is returned as it is, without being moved or rewritten.
  json::ReadResult<AppSettings> strict = json::from_text<AppSettings>(text);
  if (strict.ok()) return std::move(strict).value();
  return load_damaged(path, text, strict.error().text());
}

Status write_settings(const AppSettings& settings, const std::filesystem::path& path) {
  const std::string text = json::to_text(settings, json::Layout::Pretty);
  // The writer answers with an errno value, 0 meaning success.
  if (const int error = write_file_atomically(path, text); error != 0) {
    return AppError::io(IoError::from_errno(error)).with_context("Failed to write settings file");
  }
  return {};
}

// Takes no lock, so a caller saving a record it loaded earlier must have held settings_lock since
// that load.
Status save_settings_file(const AppSettings& settings) {
  KV_ASSIGN_OR_RETURN(path, settings_path());
  return write_settings(settings, path);
}

// Goes through the full load, so startup may be when a damaged file is moved aside and repaired. A
// failed load gives default flags rather than an error.
StartupFlags load_startup_flags() {
  std::lock_guard lock(settings_lock());
  Result<AppSettings> settings = load_settings();
  if (!settings.ok()) return {};
  return StartupFlags{settings->runInBackground, settings->launchAtLogin};
}

std::string settings_error_text(const AppError& error) {
  const std::vector<std::string> chain = error.chain();
  // Only the first entry of the chain is shown to the user. The check matters because front() on
  // an empty vector is undefined.
  return chain.empty() ? std::string() : chain.front();
}

}  // namespace korvane
