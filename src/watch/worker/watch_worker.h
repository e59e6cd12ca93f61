#pragma once

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "json/value.h"
#include "platform/threads.h"
#include "watch/ledger/watch_ledger.h"
#include "watch/records/watch_config.h"
#include "watch/schedule/watch_clock.h"
#include "watch/state/shared_watch_status.h"
#include "watch/state/watch_state.h"
#include "watch/watcher/file_watcher.h"
#include "watch/watcher/work_channel.h"
#include "watch/worker/watch_event.h"
#include "watch/worker/watch_timings.h"

namespace korvane {

using MonoTime = std::chrono::steady_clock::time_point;

// Thread name and stack of a watch worker.
inline constexpr const char* kWatchWorkerThreadName = "watch-folder";
inline constexpr std::size_t kWatchWorkerStackBytes = 2 * 1024 * 1024;

enum class WatchStartMode : std::uint8_t { Baseline, ProcessExisting, Resume };
enum class WatchPause : std::uint8_t { None, FolderUnreachable, OutputUnreachable };

// Size and modification time (Unix milliseconds, 0 when unknown or before 1970).
struct FileSignature {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  bool operator==(const FileSignature&) const = default;
};

// Everything a new worker is handed by the start of its watch.
struct WorkerStart {
  // Workers of stopped watches: waited for before the ledger is opened.
  std::vector<std::unique_ptr<platform::WorkerThread>> retired_workers;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<SharedWatchStatus> status;
  std::shared_ptr<WatcherSlot> watcher_slot;
  WorkReceiver receiver;
  WorkChannelSender sender;  // kept for re-arming the watcher
  WatchConfig config;
  json::Value fingerprint;
  bool restored = false;
  bool live = false;
  bool watcher_missing = false;  // a restored live watch whose watcher could not start
  WatchEventSink events;
  WatchClock clock;
  WatchTimings timings;
  // Called on the worker thread once its start-up scan and first planning are done.
  std::function<void()> started;
};

// The body of the "watch-folder" thread. Never throws.
void watch_worker_main(WorkerStart start);

// --- the worker's own state and steps (one thread; no locks) ---

struct PendingFile {
  std::filesystem::path path;
  std::optional<FileSignature> last;
  MonoTime changed_at;
  MonoTime next_try;
  std::chrono::milliseconds retry_delay{0};
};

struct QueueItem {
  std::filesystem::path path;
  FileSignature signature;
};

struct WatchWorker {
  WatchLedger ledger;
  WatchConfig config;
  std::filesystem::path watch_dir;     // as configured
  std::filesystem::path output_dir;    // as configured
  std::filesystem::path resolved_watch_dir;
  std::string normalized_watch_dir;
  std::string normalized_output_dir;
  std::deque<QueueItem> queue;
  std::unordered_set<std::string> queued;              // component keys
  std::map<std::string, PendingFile> settling;         // by component key
  std::unordered_set<std::string> own_outputs;         // normalised texts
  std::unordered_set<std::string> known_folders;       // component keys
  MonoTime next_periodic_rescan;
  MonoTime next_settle_check;
  std::optional<MonoTime> last_watcher_event;
  std::optional<MonoTime> scheduled_retry;
  std::optional<MonoTime> output_retry;
  std::shared_ptr<SharedWatchStatus> status;
  std::shared_ptr<std::atomic<bool>> stop;
  WatchEventSink events;
  WatchClock clock;
  std::optional<ZonedInstant> next_run;
  std::function<bool()> rearm;
  bool output_inside = false;
  bool rescan_forced = false;
  bool rearm_needed = false;
  WatchPause pause = WatchPause::None;
  WatchTimings timings;

  bool stopping() const { return stop->load(); }
};

// Paths compared component by component: "a//b" and "a/b/" give the same key.
std::string component_key(const std::filesystem::path& path);
// The signature of a regular file (links followed); none for anything else or a failure.
std::optional<FileSignature> file_signature(const std::filesystem::path& path);
FileSignature signature_from_stat(const struct stat& st);

void watch_worker_loop(WatchWorker& worker, WorkReceiver& receiver, WatchStartMode mode,
                       const std::function<void()>& started = {});
void handle_watcher_message(WatchWorker& worker, const WatcherMessage& message, MonoTime now);
void check_pending_files(WatchWorker& worker, MonoTime now);
void add_pending_file(WatchWorker& worker, const std::filesystem::path& path, MonoTime now);
std::filesystem::path resolve_watch_folder(const std::filesystem::path& path);
std::filesystem::path map_event_path(const WatchWorker& worker, const std::filesystem::path& path);

bool scan_watched_folder(WatchWorker& worker, bool baseline, bool prune, MonoTime now);
void watch_file_filter(WatchWorker& worker, const std::filesystem::path& path, bool baseline, MonoTime now);

bool process_next_queued_file(WatchWorker& worker, MonoTime now);
void report_watch_problem(WatchWorker& worker, const std::string& folder_text, const std::string& message);

void plan_first_run(WatchWorker& worker, WatchStartMode mode, const WatchClockReading& loop_start);
void run_schedule_step(WatchWorker& worker, MonoTime now);

}  // namespace korvane
