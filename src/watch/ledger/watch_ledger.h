#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "json/value.h"
#include "platform/fs.h"

namespace korvane {

// File name of the ledger in the settings folder.
inline constexpr const char* kLedgerFileName = "watch-ledger.jsonl";
// Largest ledger file that is read; a bigger one is left alone and the watch runs from memory.
inline constexpr std::uint64_t kMaxLedgerFileBytes = 256ull * 1024 * 1024;

// What the ledger knows of one handled file.
struct LedgerEntry {
  std::optional<std::string> output;  // the output written for it, as lossy text
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // Unix milliseconds, 0 when unknown

  bool operator==(const LedgerEntry&) const = default;
};

// The watch ledger: its in-memory image and, when the file can be used, an append handle on
// watch-ledger.jsonl. Owned by the worker thread alone. No operation fails towards its
// caller: file problems are logged as warnings and the ledger goes on from memory.
struct WatchLedger {
  std::optional<std::int64_t> last_run;
  // None: memory only for the whole life of the worker.
  std::optional<std::filesystem::path> path;
  std::optional<json::Value> fingerprint;
  std::uint32_t version = 1;
  std::unordered_map<std::string, LedgerEntry> entries;
  platform::UniqueFd append_handle;
  // The existing file's header matched and its lines were loaded.
  bool reused = false;

  // While the file has a path but no append handle, a change tries a rewrite at most this
  // often; the worker's end tries once more.
  std::chrono::steady_clock::duration retry_interval = std::chrono::seconds(30);
  std::optional<std::chrono::steady_clock::time_point> last_rewrite_attempt;
  // A failure was logged and no rewrite has succeeded since: further ones stay quiet.
  bool failure_logged = false;

  const LedgerEntry* find(const std::string& key) const;
};

// Opens the ledger for a fingerprint in the settings folder (config_dir) and compacts the
// file. A missing file or one that does not belong to the fingerprint starts afresh; a file
// that exists but cannot be read is kept and the ledger runs from memory.
WatchLedger open_watch_ledger(const json::Value& fingerprint,
                              std::chrono::steady_clock::duration retry_interval = std::chrono::seconds(30));
// The same with the folder given (tests, or a caller that already has it).
WatchLedger open_watch_ledger_in(const std::filesystem::path& folder, const json::Value& fingerprint,
                                 std::chrono::steady_clock::duration retry_interval = std::chrono::seconds(30));

// Writes the whole file anew (header, last run, every entry but empty unconverted ones) and
// reopens the append handle.
void rewrite_ledger(WatchLedger& ledger);
// Appends one compact line and a line feed in one write through the append handle.
void append_ledger_line(WatchLedger& ledger, const std::string& line);

// Records one handled file by its key; the same size, time and output appends nothing.
void record_ledger_entry(WatchLedger& ledger, const std::string& key, std::uint64_t size, std::int64_t mtime,
                         const std::optional<std::filesystem::path>& output);
void record_scheduled_run(WatchLedger& ledger, std::int64_t run_millis);
// Forgets a file that is gone (a tombstone line); nothing for an unknown key.
void remove_ledger_entry(WatchLedger& ledger, const std::string& key);
// Keeps only the entries whose keys a complete scan found; rewrites when any went.
void prune_ledger(WatchLedger& ledger, const std::unordered_set<std::string>& keys_found);
// Drops entries without an output, or whose output is gone, then rewrites.
void forget_unconverted_entries(WatchLedger& ledger);
// At the worker's end: a file left without an append handle is written once more.
void finish_watch_ledger(WatchLedger& ledger);

}  // namespace korvane
