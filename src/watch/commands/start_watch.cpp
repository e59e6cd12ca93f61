/*
 * Prepares a new watch as far as possible before stopping the old one, then starts its worker,
 * saves the configuration and installs the watch in the shared state. Worker and ActiveWatch share
 * the stop flag, the status and the watcher slot through shared pointers, while messages reach the
 * worker over the work channel. Workers of earlier watches are handed to the new worker. Stopping
 * ends the active watch, deletes the saved configuration and tells the page and the tray.
 */
#include "watch/commands/start_watch.h"

#include <cerrno>

#include <fmt/format.h>

#include "converter/errors/app_error.h"
#include "platform/log.h"
#include "storage/atomic_write.h"
#include "watch/commands/watch_config_checks.h"
#include "watch/persist/config_dir.h"
#include "watch/records/ledger_json.h"
#include "watch/records/watch_config_json.h"
#include "watch/state/watch_retirement.h"
#include "watch/state/watch_status_snapshot.h"
#include "watch/worker/watch_worker.h"

namespace korvane {
namespace {

auto commands_log() { return log::logger("korvane_lib::watch::commands"); }
auto persist_log() { return log::logger("korvane_lib::watch::persist"); }

// Failures are only logged: a watch that cannot be saved still runs.
void save_watch_config(const WatchConfig& config) {
  Result<std::filesystem::path> path = watch_config_path();
  if (!path.ok()) {
    commands_log()->warn("Watch configuration could not be saved: {}", error_chain_text(path.error()));
    return;
  }
  if (const int error = write_file_atomically(*path, write_watch_config_json(config)); error != 0) {
    commands_log()->warn("Watch configuration could not be saved: {}", IoError::from_errno(error).text());
  }
}

// Copies the two members instead of capturing host, because the sink goes to the worker and is
// used after start_watch has returned.
WatchEventSink event_sink(const WatchHost& host) {
  return [emitter = host.emitter, refresh = host.request_tray_refresh](const WatchEvent& event) {
    if (emitter != nullptr) emitter->emit("watch-event", watch_event_json(event));
    if (refresh) refresh();
  };
}

}  // namespace

std::variant<WatchStatus, std::string> start_watch(WatchState& state, const WatchHost& host, WatchConfig config,
                                                   bool restoring) {
  // May rewrite config, so the normalised form is what the worker gets and what is saved.
  if (std::optional<std::string> refusal = check_watch_config(config, restoring)) return std::move(*refusal);

  WorkChannel channel = make_work_channel();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto slot = std::make_shared<WatcherSlot>();
  const bool live = config.schedule.kind == WatchSchedule::Kind::Live;
  bool watcher_missing = false;
  if (live) {
    // Needs the channel's sender, so the channel comes first. Failing here on a fresh start
    // returns before the running watch is touched.
    FileWatcherStart watcher = start_file_watcher(config.watchDir, config.recursive, channel.sender);
    if (auto* failure = std::get_if<std::string>(&watcher)) {
      if (!restoring) return std::move(*failure);
      commands_log()->warn("Watching will start once the folder is back: {}", *failure);
      watcher_missing = true;
    } else {
      slot->watcher = std::move(std::get<std::unique_ptr<FolderWatcher>>(watcher));
    }
  }

  // Past this point the old watch is not brought back, even if the new thread fails. Taking the
  // list after the stop lets it include a worker that the stop retired.
  stop_active_watch(state);
  std::vector<std::unique_ptr<platform::WorkerThread>> earlier_workers = take_retired_workers(state);

  auto status = std::make_shared<SharedWatchStatus>();
  auto start = std::make_shared<WorkerStart>();
  start->retired_workers = std::move(earlier_workers);
  start->stop = stop;
  start->status = status;
  start->watcher_slot = slot;
  start->receiver = std::move(channel.receiver);
  // Sender and config are copied, as the ActiveWatch below takes the originals.
  start->sender = channel.sender;
  start->config = config;
  start->fingerprint = ledger::build_ledger_fingerprint(config);
  start->restored = restoring;
  start->live = live;
  start->watcher_missing = watcher_missing;
  start->events = event_sink(host);
  start->clock = host.clock ? host.clock : system_watch_clock();
  start->timings = host.timings;
  start->started = host.worker_started;

  int thread_error = 0;
  // The closure holds a shared pointer so it stays copyable and so the failure branch can still
  // reach the contents. Once the thread runs it empties *start, so the code after a successful
  // start must not read it.
  auto body = [start]() mutable {
    WorkerStart taken = std::move(*start);
    start.reset();
    watch_worker_main(std::move(taken));
  };
  std::unique_ptr<platform::WorkerThread> worker =
      host.start_thread ? host.start_thread(body, kWatchWorkerStackBytes, thread_error)
                        : platform::WorkerThread::start(kWatchWorkerThreadName, body, kWatchWorkerStackBytes, &thread_error);
  if (!worker) {
    // The earlier workers go back to the list, so the next worker still waits for them.
    {
      std::lock_guard lock(state.retired_mutex);
      // With no thread started, the body never ran and start still owns them.
      for (auto& earlier : start->retired_workers) state.retired.push_back(std::move(earlier));
    }
    {
      std::lock_guard lock(slot->mutex);
      // No worker will read this watcher's channel, so it is dropped.
      slot->watcher.reset();
    }
    return fmt::format("Couldn't start the watch-folder worker: {}",
                       IoError::from_errno(thread_error != 0 ? thread_error : EAGAIN).text());
  }

  // Comes after the thread start, so a failed start does not overwrite the saved configuration,
  // and before config is moved from.
  save_watch_config(config);

  ActiveWatch watch;
  watch.work_sender = std::make_unique<WorkChannelSender>(std::move(channel.sender));
  watch.config = std::move(config);
  watch.status = status;
  watch.stop = stop;
  watch.watcher_slot = slot;
  watch.worker = std::move(worker);
  watch.restored = restoring;
  std::optional<ActiveWatch> displaced;
  {
    std::lock_guard lock(state.active_mutex);
    // Another start may have installed a watch since the stop above. It is swapped out under the
    // lock and retired after the lock is released.
    displaced = std::exchange(state.active, std::move(watch));
  }
  retire_watch(state, std::move(displaced));

  // Read back from the state, so a stop that got in between shows up as an empty snapshot.
  std::optional<WatchStatus> snapshot = snapshot_watch_status(state);
  host.refresh_tray();
  if (!snapshot) return std::string("The watch stopped while it was starting.");
  return std::move(*snapshot);
}

bool stop_watching(WatchState& state, const WatchHost& host) {
  const bool was_running = stop_active_watch(state);
  // Runs even when no watch was active, so a leftover configuration is deleted too; an already
  // absent file is no error.
  if (Result<std::filesystem::path> path = watch_config_path(); path.ok()) {
    std::error_code error;
    std::filesystem::remove(*path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
      persist_log()->warn("Couldn't remove saved watch configuration: {}", IoError::from_errno(error.value()).text());
    }
  }
  host.emit("watch-stopped", "null");
  host.refresh_tray();
  return was_running;
}

}  // namespace korvane
