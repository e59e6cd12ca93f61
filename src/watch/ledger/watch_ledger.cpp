/*
 * Keeps the records of handled files in memory and mirrors them to a file with one record per
 * line. Opening loads the file if its header matches the fingerprint, then rewrites it, which
 * drops superseded lines and opens the append handle; later changes mostly append single lines. A
 * failed write leaves the handle closed, and that is the sign that the file is behind: the map
 * goes on changing, and a later rewrite from it brings the file up to date.
 */
#include "watch/ledger/watch_ledger.h"

#include <sys/stat.h>

#include <cerrno>
#include <variant>

#include "converter/errors/app_error.h"
#include "json/writer.h"
#include "platform/log.h"
#include "storage/atomic_write.h"
#include "text/utf8.h"
#include "watch/persist/config_dir.h"
#include "watch/records/ledger_json.h"

namespace korvane {
namespace {

auto ledger_log() { return log::logger("korvane_lib::watch::ledger"); }

struct FileMissing {};
struct FileUnreadable {
  std::string reason;
};
using LedgerFileRead = std::variant<std::string, FileMissing, FileUnreadable>;

// The whole file, bounded; only "no such file" counts as missing.
LedgerFileRead read_ledger_file(const std::filesystem::path& path) {
  platform::FileCalls& calls = platform::file_calls();
  int raw_fd = -1;
  if (const int error = calls.open_read(path.c_str(), raw_fd); error != 0) {
    // A missing file may be created by the caller; any other error has to stay distinct, because
    // it keeps the caller from replacing the file.
    if (error == ENOENT) return FileMissing{};
    return FileUnreadable{IoError::from_errno(error).text()};
  }
  platform::UniqueFd fd(raw_fd);
  std::string text;
  char chunk[64 * 1024];
  for (;;) {
    std::size_t got = 0;
    if (const int error = calls.read_some(fd.get(), chunk, sizeof chunk, got); error != 0) {
      return FileUnreadable{IoError::from_errno(error).text()};
    }
    if (got == 0) break;
    // Tested before the append, so the text stays within the limit even when the file grows during
    // the read. A file of exactly the limit is accepted.
    if (text.size() + got > kMaxLedgerFileBytes) {
      return FileUnreadable{fmt::format("the file is larger than {} bytes", kMaxLedgerFileBytes)};
    }
    text.append(chunk, got);
  }
  return text;
}

// The flag is cleared by a rewrite that also reopened the handle, so a disk that stays full gives
// one warning and not one per change.
void log_failure_once(WatchLedger& ledger, const std::string& message) {
  if (ledger.failure_logged) return;
  ledger.failure_logged = true;
  ledger_log()->warn("{}", message);
}

std::string line_text(const std::string& key, const LedgerEntry& entry) {
  return ledger::write_ledger_line_json(ledger::Line{key, entry.size, entry.mtime, entry.output});
}

// With no path and no fingerprint set, rewrite_ledger and append_ledger_line return before they
// touch a file.
WatchLedger memory_only_ledger(std::chrono::steady_clock::duration retry_interval) {
  WatchLedger ledger;
  ledger.retry_interval = retry_interval;
  return ledger;
}

}  // namespace

// The pointer leads into the map: it survives insertions but not the removal of its entry. Null
// for an unknown key.
const LedgerEntry* WatchLedger::find(const std::string& key) const {
  const auto it = entries.find(key);
  return it == entries.end() ? nullptr : &it->second;
}

WatchLedger open_watch_ledger(const json::Value& fingerprint, std::chrono::steady_clock::duration retry_interval) {
  Result<std::filesystem::path> folder = config_dir();
  if (!folder.ok()) {
    log::logger("korvane_lib::watch::commands")
        ->warn("Watch ledger unavailable ({}); using memory only", error_chain_text(folder.error()));
    return memory_only_ledger(retry_interval);
  }
  return open_watch_ledger_in(*folder, fingerprint, retry_interval);
}

WatchLedger open_watch_ledger_in(const std::filesystem::path& folder, const json::Value& fingerprint,
                                 std::chrono::steady_clock::duration retry_interval) {
  const std::filesystem::path path = folder / kLedgerFileName;
  LedgerFileRead read = read_ledger_file(path);
  if (const auto* unreadable = std::get_if<FileUnreadable>(&read)) {
    // The file may hold good records that a later start can read: never replace it.
    log::logger("korvane_lib::watch::commands")
        ->warn("Watch ledger unavailable ({}); using memory only",
               fmt::format("{}: {}", path_plain_text(path.native()), unreadable->reason));
    return memory_only_ledger(retry_interval);
  }
  WatchLedger ledger = memory_only_ledger(retry_interval);
  ledger.path = path;
  ledger.fingerprint = fingerprint;
  if (const auto* text = std::get_if<std::string>(&read)) {
    ledger::LedgerContents contents = ledger::read_ledger_text(*text, fingerprint);
    if (contents.usable) {
      ledger.reused = true;
      ledger.last_run = contents.last_run;
      for (ledger::Line& line : contents.lines) {
        if (line.s == 0 && !line.o) continue;  // the last word on this file was its removal
        ledger.entries[line.p] = LedgerEntry{std::move(line.o), line.s, line.m};
      }
    }
  }
  // Comes after the entries and last_run are filled in, since the new file is written from them;
  // run earlier it would replace good records with an empty ledger.
  rewrite_ledger(ledger);
  return ledger;
}

void rewrite_ledger(WatchLedger& ledger) {
  // Closed first because the path is about to get new content: a handle kept open could go on
  // appending to the replaced file. Each early return below then leaves it invalid, which asks for
  // a retry.
  ledger.append_handle.close();
  if (!ledger.path || !ledger.fingerprint) return;
  // Taken before the attempt, so a failure starts the waiting time too.
  ledger.last_rewrite_attempt = std::chrono::steady_clock::now();
  std::string text;
  // A guess of 96 bytes a line and 64 for the header: 1,000 entries reserve 96,064 bytes. Longer
  // lines just make the string grow.
  text.reserve(ledger.entries.size() * 96 + 64);
  text += ledger::write_ledger_header_json(*ledger.fingerprint);
  text += '\n';
  if (ledger.last_run) {
    text += ledger::write_run_line_json(ledger::RunLine{*ledger.last_run});
    text += '\n';
  }
  for (const auto& [key, entry] : ledger.entries) {
    // Size 0 without an output is also the form of a removal line, so a line for such an entry
    // would be dropped at the next load anyway.
    if (entry.size == 0 && !entry.output) continue;
    text += line_text(key, entry);
    text += '\n';
  }
  if (const int error = write_file_atomically(*ledger.path, text); error != 0) {
    log_failure_once(ledger, fmt::format("Watch ledger could not be written to {}: {}",
                                         path_plain_text(ledger.path->native()), IoError::from_errno(error).text()));
    return;
  }
  int fd = -1;
  if (const int error = platform::file_calls().open_append(ledger.path->c_str(), fd); error != 0) {
    log_failure_once(ledger, fmt::format("Watch ledger could not be reopened: {}", IoError::from_errno(error).text()));
    return;
  }
  ledger.append_handle = platform::UniqueFd(fd);
  ledger.failure_logged = false;
}

void append_ledger_line(WatchLedger& ledger, const std::string& line) {
  if (!ledger.append_handle.valid()) {
    // After a failed write the file catches up by a rewrite at the next change, not more
    // often than the retry interval.
    if (!ledger.path || !ledger.fingerprint) return;
    const auto now = std::chrono::steady_clock::now();
    // With an interval of 30 seconds, a change 10 seconds after the last attempt returns here and
    // lives in memory alone; one after 31 seconds tries the rewrite.
    if (ledger.last_rewrite_attempt && now - *ledger.last_rewrite_attempt < ledger.retry_interval) return;
    rewrite_ledger(ledger);
    if (!ledger.append_handle.valid()) return;
  }
  // The line is still needed after a rewrite: record_ledger_entry changes the map after this call,
  // so the rewritten file lacks the new entry. For a removal or a run the line merely repeats what
  // the rewrite holds, which the reader tolerates.
  std::string buffer;
  buffer.reserve(128);
  buffer += line;
  buffer += '\n';
  if (const int error = platform::write_all(ledger.append_handle.get(), buffer); error != 0) {
    log_failure_once(ledger, fmt::format("Watch ledger append failed: {}", IoError::from_errno(error).text()));
    ledger.append_handle.close();
    // The failed line may have reached the file in part: the next rewrite replaces it.
    ledger.last_rewrite_attempt = std::chrono::steady_clock::now();
  }
}

void record_ledger_entry(WatchLedger& ledger, const std::string& key, std::uint64_t size, std::int64_t mtime,
                         const std::optional<std::filesystem::path>& output) {
  LedgerEntry entry{std::nullopt, size, mtime};
  if (output) entry.output = text::utf8_lossy(output->native());
  if (const LedgerEntry* known = ledger.find(key); known != nullptr && *known == entry) return;
  append_ledger_line(ledger, line_text(key, entry));
  // Stored whether or not the append worked, so that the next rewrite carries the entry.
  ledger.entries[key] = std::move(entry);
}

// The time is set before the append, so a rewrite started there already includes it, and it is
// kept when the append fails.
void record_scheduled_run(WatchLedger& ledger, std::int64_t run_millis) {
  ledger.last_run = run_millis;
  append_ledger_line(ledger, ledger::write_run_line_json(ledger::RunLine{run_millis}));
}

// Earlier lines stay in the file, so the removal is written as a later line for the same key with
// size 0 and no output, which takes their place on reading.
void remove_ledger_entry(WatchLedger& ledger, const std::string& key) {
  if (ledger.entries.erase(key) == 0) return;
  append_ledger_line(ledger, ledger::write_ledger_line_json(ledger::Line{key, 0, 0, std::nullopt}));
}

// The set must cover the whole folder, since a key left out of it loses its record. One rewrite
// stands in for a removal line per key.
void prune_ledger(WatchLedger& ledger, const std::unordered_set<std::string>& keys_found) {
  const std::size_t removed =
      std::erase_if(ledger.entries, [&](const auto& item) { return !keys_found.contains(item.first); });
  if (removed > 0) rewrite_ledger(ledger);
}

void forget_unconverted_entries(WatchLedger& ledger) {
  std::erase_if(ledger.entries, [](const auto& item) {
    if (!item.second.output) return true;
    // Any failure of stat counts as gone, so an output that cannot be reached, or a symbolic link
    // that leads nowhere, drops the entry as well.
    struct stat st {};
    return ::stat(item.second.output->c_str(), &st) != 0;
  });
  rewrite_ledger(ledger);
}

// The retry interval is not applied here, because no later change would come to bring the file up
// to date.
void finish_watch_ledger(WatchLedger& ledger) {
  if (ledger.path && ledger.fingerprint && !ledger.append_handle.valid()) rewrite_ledger(ledger);
}

}  // namespace korvane
