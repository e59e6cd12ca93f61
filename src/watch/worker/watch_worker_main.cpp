/*
 * Runs the thread of one watch folder. Start-up waits for earlier workers, opens the ledger,
 * chooses a start mode and fills the worker; the loop then scans and plans before it cycles
 * through messages, rescans or scheduled runs, settle checks and one queue step. A path taken up
 * by add_pending_file waits in settling until its size and time hold still, and then moves to the
 * queue. Worker state belongs to this one thread, while the stop flag, status and watcher slot are
 * shared. The ledger is finished after the loop, even when the loop threw.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "converter/output/file_kinds.h"
#include "converter/paths/path_normalize.h"
#include "converter/paths/path_parts.h"
#include "converter/paths/relative_path_key.h"
#include "converter/pipeline/path_compare.h"
#include "platform/log.h"
#include "text/utf8.h"
#include "watch/worker/watch_worker.h"

namespace korvane {
namespace {

auto worker_log() { return log::logger("korvane_lib::watch::commands"); }

// Whether the components of `base` lead the components of `path`; the rest is stored.
bool components_below(const std::filesystem::path& base, const std::filesystem::path& path,
                      std::vector<std::string_view>* rest) {
  const std::vector<std::string_view> base_parts = path_components(base.native());
  const std::vector<std::string_view> parts = path_components(path.native());
  // Whole components are compared, so /data/in leads /data/in/x.png but not /data/inbox/x.png. The
  // length test comes first because std::equal reads as many parts as the base has.
  if (parts.size() < base_parts.size() || !std::equal(base_parts.begin(), base_parts.end(), parts.begin())) {
    return false;
  }
  if (rest != nullptr) rest->assign(parts.begin() + static_cast<std::ptrdiff_t>(base_parts.size()), parts.end());
  return true;
}

// The closure keeps its own copies of the settings and shared pointers, so it stays usable after
// the start record is gone. It returns true only when a new watcher is in the slot.
std::function<bool()> make_rearm(const WorkerStart& start) {
  return [folder = start.config.watchDir, recursive = start.config.recursive, sender = start.sender,
          stop = start.stop, slot = start.watcher_slot]() -> bool {
    if (stop->load()) return false;
    FileWatcherStart started = start_file_watcher(folder, recursive, sender);
    auto* watcher = std::get_if<std::unique_ptr<FolderWatcher>>(&started);
    if (watcher == nullptr) return false;
    std::lock_guard lock(slot->mutex);
    // The watcher is started before the slot is locked, and a stop may arrive during that time, so
    // the flag is read a second time under the lock.
    if (stop->load()) {
      watcher->reset();  // a stopped watch never gets a watcher back
      return false;
    }
    std::swap(slot->watcher, *watcher);
    watcher->reset();  // the watcher it replaces stops here
    return true;
  };
}

void store_pending(WatchWorker& worker) {
  worker.status->pending.store(worker.queue.size() + worker.settling.size());
}

}  // namespace

std::string component_key(const std::filesystem::path& path) {
  const std::vector<std::string_view> parts = path_components(path.native());
  return join_path_components(parts);
}

FileSignature signature_from_stat(const struct stat& st) {
  const std::int64_t millis = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
  return FileSignature{static_cast<std::uint64_t>(st.st_size), millis > 0 ? millis : 0};
}

std::optional<FileSignature> file_signature(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return signature_from_stat(st);
}

// Strips names from the end until what remains can be made canonical, then puts them back. With
// /mnt/link pointing to /data and new missing, /mnt/link/new/in sets aside in and new and gives
// /data/new/in. A folder that does not exist yet therefore still gets the links above it resolved.
std::filesystem::path resolve_watch_folder(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> set_aside;
  std::filesystem::path current = path;
  for (;;) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(current, error);
    if (!error) {
      for (auto it = set_aside.rbegin(); it != set_aside.rend(); ++it) canonical /= *it;
      return canonical;
    }
    const std::optional<std::string_view> name = path_file_name(current);
    const std::optional<std::filesystem::path> parent = path_parent(current);
    if (!name || !parent || parent->empty()) return path;
    set_aside.emplace_back(std::string(*name));
    current = *parent;
  }
}

// Rewrites an event under the resolved folder to the configured spelling, so keys taken relative
// to watch_dir match. If watch_dir is /home/in, a link to /data/in, then /data/in/a/x.png becomes
// /home/in/a/x.png. A path below neither folder is returned unchanged.
std::filesystem::path map_event_path(const WatchWorker& worker, const std::filesystem::path& path) {
  if (components_below(worker.watch_dir, path, nullptr)) return path;
  std::vector<std::string_view> rest;
  if (component_key(worker.resolved_watch_dir) != component_key(worker.watch_dir) &&
      components_below(worker.resolved_watch_dir, path, &rest)) {
    std::filesystem::path mapped = worker.watch_dir;
    for (const std::string_view part : rest) mapped /= std::string(part);
    return mapped;
  }
  return path;
}

void add_pending_file(WatchWorker& worker, const std::filesystem::path& path, MonoTime now) {
  const std::string key = component_key(path);
  if (worker.queued.contains(key) || worker.settling.contains(key)) return;
  // With no signature yet, the first check just records one, so the settle time counts from that
  // check and not from this call.
  worker.settling.emplace(key, PendingFile{path, std::nullopt, now, now, worker.timings.poll});
}

void handle_watcher_message(WatchWorker& worker, const WatcherMessage& message, MonoTime now) {
  switch (message.kind) {
    case WatcherMessage::Kind::Changed: {
      const std::filesystem::path path = map_event_path(worker, message.path);
      worker.last_watcher_event = now;
      watch_file_filter(worker, path, false, now);
      break;
    }
    case WatcherMessage::Kind::Removed: {
      const std::filesystem::path path = map_event_path(worker, message.path);
      worker.last_watcher_event = now;
      remove_ledger_entry(worker.ledger, relative_path_key(worker.watch_dir, path));
      const std::string key = component_key(path);
      worker.settling.erase(key);
      worker.known_folders.erase(key);
      if (!worker.own_outputs.empty()) worker.own_outputs.erase(normalize_path_lenient(path));
      break;
    }
    case WatcherMessage::Kind::Rescan:
      worker.rescan_forced = true;
      break;
    case WatcherMessage::Kind::Rearm:
      worker.rescan_forced = true;
      if (worker.rearm) worker.rearm_needed = true;
      break;
  }
}

void check_pending_files(WatchWorker& worker, MonoTime now) {
  worker.next_settle_check = now + worker.timings.poll;
  std::vector<std::string> forget;
  std::vector<std::pair<std::vector<std::string>, QueueItem>> ready;
  for (auto& [key, pending] : worker.settling) {
    const std::optional<FileSignature> signature = file_signature(pending.path);
    if (!signature) {
      forget.push_back(key);
      continue;
    }
    // A change restarts the wait. With 250 ms checks and a settle time of 1000 ms, a file first
    // measured at 0 and then left alone passes at about 1000 ms.
    if (!pending.last || *pending.last != *signature) {
      pending.last = signature;
      pending.changed_at = now;
      continue;
    }
    // An empty file stays in settling, since a writer may have created it and not filled it yet.
    if (signature->size == 0) continue;
    if (now - pending.changed_at < worker.timings.settle) continue;
    if (now < pending.next_try) continue;
    // The open tests whether the file can be read now; O_NONBLOCK keeps it from hanging if the
    // path has become a FIFO since the stat.
    const int fd = ::open(pending.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      // The delay doubles before it is used, so the default waits are 500, 1000, 2000, 4000 and
      // then 5000 ms.
      pending.retry_delay = std::min(pending.retry_delay * 2, worker.timings.open_retry_ceiling);
      pending.next_try = now + pending.retry_delay;
      continue;
    }
    ::close(fd);
    std::vector<std::string> parts;
    for (const std::string_view part : path_components(pending.path.native())) parts.emplace_back(part);
    ready.push_back({std::move(parts), QueueItem{pending.path, *signature}});
  }
  for (const std::string& key : forget) worker.settling.erase(key);
  // Ordering by components keeps a folder's files together: a/z comes before a-b/c, although as
  // plain text the hyphen sorts before the slash.
  std::stable_sort(ready.begin(), ready.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [parts, item] : ready) {
    const std::string key = component_key(item.path);
    worker.settling.erase(key);
    if (worker.queued.insert(key).second) worker.queue.push_back(std::move(item));
  }
}

void watch_worker_loop(WatchWorker& worker, WorkReceiver& receiver, WatchStartMode mode,
                       const std::function<void()>& started) {
  if (worker.stopping()) return;
  // Both clocks are read before the start-up scan, so a long scan does not shift the start time
  // that planning and the ledger use.
  const MonoTime start_now = std::chrono::steady_clock::now();
  const WatchClockReading start_clock = worker.clock();
  switch (mode) {
    case WatchStartMode::Baseline:
      scan_watched_folder(worker, true, true, start_now);
      break;
    case WatchStartMode::ProcessExisting:
      forget_unconverted_entries(worker.ledger);
      scan_watched_folder(worker, false, true, start_now);
      break;
    case WatchStartMode::Resume:
      if (worker.config.schedule.kind == WatchSchedule::Kind::Live) scan_watched_folder(worker, false, true, start_now);
      break;
  }
  plan_first_run(worker, mode, start_clock);
  store_pending(worker);
  if (started) started();

  bool handled_file = false;
  for (;;) {
    WatcherMessage message;
    bool got = false;
    // After a handled file the loop just looks for waiting messages, so a full queue is worked off
    // without a poll wait between files. A closed channel is noticed at the next waiting receive.
    if (handled_file) {
      if (std::optional<WatcherMessage> waiting = receiver.try_receive()) {
        message = std::move(*waiting);
        got = true;
      }
    } else {
      const WorkReceiver::Wait wait = receiver.receive_until(std::chrono::steady_clock::now() + worker.timings.poll, message);
      if (wait == WorkReceiver::Wait::Closed) return;
      got = wait == WorkReceiver::Wait::Message;
    }
    if (got) {
      const MonoTime received = std::chrono::steady_clock::now();
      handle_watcher_message(worker, message, received);
      while (std::optional<WatcherMessage> more = receiver.try_receive()) handle_watcher_message(worker, *more, received);
    }
    if (worker.stopping()) return;

    const MonoTime now = std::chrono::steady_clock::now();
    if (worker.config.schedule.kind == WatchSchedule::Kind::Live) {
      // Each change or removal pushes the quiet period on: messages at 0 and 1.5 s put the rescan
      // at 3.5 s with the default delay of 2 s. A forced or periodic rescan does not wait for
      // quiet.
      const bool due = (worker.last_watcher_event && now - *worker.last_watcher_event >= worker.timings.live_rescan_delay) ||
                       worker.rescan_forced || now >= worker.next_periodic_rescan;
      if (due) {
        worker.rescan_forced = false;
        worker.last_watcher_event.reset();
        worker.next_periodic_rescan = now + worker.timings.periodic_rescan;
        scan_watched_folder(worker, false, false, now);
      }
    } else {
      run_schedule_step(worker, now);
    }
    if (now >= worker.next_settle_check) check_pending_files(worker, now);
    handled_file = process_next_queued_file(worker, now);
    store_pending(worker);
    if (worker.stopping()) return;
  }
}

void watch_worker_main(WorkerStart start) {
  try {
    for (auto& retired : start.retired_workers) {
      if (retired) retired->join();
    }
    start.retired_workers.clear();
    // A stop that came during the joins ends the thread before the ledger is opened, and started
    // is not called.
    if (start.stop->load()) return;

    WatchWorker worker;
    worker.ledger = open_watch_ledger(start.fingerprint, start.timings.ledger_retry);
    WatchStartMode mode;
    if (start.restored) {
      mode = worker.ledger.reused ? WatchStartMode::Resume : WatchStartMode::Baseline;
    } else {
      mode = start.config.processExisting ? WatchStartMode::ProcessExisting : WatchStartMode::Baseline;
    }
    const MonoTime now = std::chrono::steady_clock::now();
    worker.config = start.config;
    worker.watch_dir = start.config.watchDir;
    worker.output_dir = start.config.outputDir;
    worker.resolved_watch_dir = resolve_watch_folder(worker.watch_dir);
    worker.normalized_watch_dir = normalize_path_lenient(worker.watch_dir);
    worker.normalized_output_dir = normalize_path_lenient(worker.output_dir);
    worker.output_inside = normalized_text_is_inside(worker.normalized_output_dir, worker.normalized_watch_dir);
    worker.next_periodic_rescan = now + start.timings.periodic_rescan;
    worker.next_settle_check = now;
    worker.status = start.status;
    worker.stop = start.stop;
    worker.events = start.events;
    worker.clock = start.clock;
    worker.timings = start.timings;
    if (start.live) {
      worker.rearm = make_rearm(start);
      worker.rearm_needed = start.watcher_missing;
    }
    // The inner try lets finish_watch_ledger run after a failure in the loop; the outer one covers
    // the start-up steps and the finish itself.
    try {
      watch_worker_loop(worker, start.receiver, mode, start.started);
    } catch (const std::exception& error) {
      worker_log()->error("The watch worker stopped: {}", error.what());
    } catch (...) {
      worker_log()->error("The watch worker stopped: an unknown failure");
    }
    finish_watch_ledger(worker.ledger);
  } catch (const std::exception& error) {
    worker_log()->error("The watch worker stopped: {}", error.what());
  } catch (...) {
    worker_log()->error("The watch worker stopped: an unknown failure");
  }
}

}  // namespace korvane
