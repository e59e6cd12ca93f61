/*
 * Shared tools for running a real watch worker inside a test. WorkerRun wires up the stop flag,
 * status, watcher slot and work channel, then runs watch_worker_main on its own thread; what the
 * worker reports comes back through an EventRecorder. Since results arrive from another thread,
 * tests wait with wait_for_count or eventually instead of assuming they are there. WatchFolders
 * must be created first and outlive the run, because it provides the folders and the environment
 * variables.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "support/test_support.h"
#include "watch/records/ledger_json.h"
#include "watch/worker/watch_worker.h"

namespace korvane::test {

// Short time constants so the worker's tests stay fast.
inline WatchTimings fast_timings() {
  // Tests that sleep for a fixed 300 or 400 ms rely on these values. Raising the 150 ms settle
  // time above such a sleep would let a test pass without proving anything.
  WatchTimings t;
  t.poll = std::chrono::milliseconds(20);
  t.settle = std::chrono::milliseconds(150);
  t.open_retry_ceiling = std::chrono::milliseconds(200);
  t.output_retry = std::chrono::milliseconds(100);
  t.live_rescan_delay = std::chrono::milliseconds(100);
  t.periodic_rescan = std::chrono::milliseconds(300);
  t.scheduled_retry = std::chrono::milliseconds(200);
  t.ledger_retry = std::chrono::milliseconds(0);
  return t;
}

// Events as their JSON text, in arrival order; waits with a deadline.
class EventRecorder {
 public:
  void add(std::string json) {
    // Called on the worker's thread while the test's thread reads or waits, so every access to the
    // list takes the mutex.
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(json));
    arrived_.notify_all();
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can index it freely while more events arrive.
    return events_;
  }
  // Waits until at least n events arrived; false on timeout.
  bool wait_for_count(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    // Counts all events since the recorder was made, so a test that has seen one waits for 2 to
    // get the next. If enough are already there it returns at once.
    return arrived_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> events_;
};

// Waits until the condition holds; false on timeout.
template <class F>
bool eventually(F condition, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // Checked only after the condition has failed, so the condition is tried at least once even
    // with a zero timeout.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A temporary home with `in` and `out` folders, HOME and XDG_CONFIG_HOME pointing into it.
struct WatchFolders {
  // Declared first because the members below build their values from it; it is therefore also
  // destroyed last, after the environment variables are restored.
  TempDir temp;
  ScopedEnv home{"HOME", (temp / "home").c_str()};
  ScopedEnv config{"XDG_CONFIG_HOME", (temp / "config").c_str()};
  std::filesystem::path in = temp / "in";
  std::filesystem::path out = temp / "out";
  WatchFolders() {
    // The output folder is deliberately not created here, so tests that need it depend on the code
    // under test to make it.
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(temp / "home");
  }
  std::filesystem::path ledger_file() const { return temp / "config/Korvane/watch-ledger.jsonl"; }
};

// Copies a fixture picture into place.
inline void put_picture(const std::string& fixture, const std::filesystem::path& to) {
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy_file(fixture_path(fixture), to, std::filesystem::copy_options::overwrite_existing);
}

// The JSON text of a success event.
inline std::string success_json(const std::string& in, const std::string& out, std::uint64_t saved) {
  // The paths are inserted without JSON escaping, so this only fits paths free of quotes and
  // backslashes.
  return R"({"kind":"success","inputPath":")" + in + R"(","outputPath":")" + out + R"(","bytesSaved":)" +
         std::to_string(saved) + "}";
}

// A worker run directly, the way a watch start runs it; always stopped and joined.
class WorkerRun {
 public:
  WorkerRun(WatchConfig config, bool restored = false, WatchTimings timings = fast_timings(), WatchClock clock = {})
      : config_(std::move(config)) {
    WorkChannel channel = make_work_channel();
    WorkerStart start;
    start.stop = stop;
    start.status = status;
    start.watcher_slot = slot;
    start.config = config_;
    start.fingerprint = ledger::build_ledger_fingerprint(config_);
    start.restored = restored;
    start.live = config_.schedule.kind == WatchSchedule::Kind::Live;
    // Captures this, so the recorder has to outlive the thread; the destructor ensures that by
    // joining first.
    start.events = [this](const WatchEvent& event) { recorder.add(watch_event_json(event)); };
    start.clock = clock ? std::move(clock) : system_watch_clock();
    start.timings = timings;
    start.started = [started = started] { started->store(true); };
    // Only a live schedule gets a file watcher. If it can't be started, the worker still runs and
    // is told that the watcher is missing.
    if (start.live) {
      FileWatcherStart watcher = start_file_watcher(config_.watchDir, config_.recursive, channel.sender);
      if (auto* w = std::get_if<std::unique_ptr<FolderWatcher>>(&watcher)) {
        slot->watcher = std::move(*w);
      } else {
        start.watcher_missing = true;
      }
    }
    start.receiver = std::move(channel.receiver);
    // Copied for the worker before the original is moved into sender_; swapping these two lines
    // would hand the worker a moved-from sender.
    start.sender = channel.sender;
    sender_ = std::move(channel.sender);
    thread_ = platform::WorkerThread::start(
        kWatchWorkerThreadName,
        [s = std::make_shared<WorkerStart>(std::move(start))]() mutable { watch_worker_main(std::move(*s)); },
        kWatchWorkerStackBytes);
  }
  ~WorkerRun() { stop_and_join(); }

  // Sets the flag first, then drops the watcher and this side's sender, and joins last, so the
  // worker has been told to end before anyone waits for it. Calling it again is harmless, as when
  // a test stops the run and the destructor follows: the thread pointer is empty by then.
  void stop_and_join() {
    stop->store(true);
    {
      // The worker shares this slot, so the watcher is destroyed under its mutex.
      std::lock_guard lock(slot->mutex);
      slot->watcher.reset();
    }
    sender_.reset();
    if (thread_) {
      thread_->join();
      thread_.reset();
    }
  }

  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<SharedWatchStatus> status = std::make_shared<SharedWatchStatus>();
  std::shared_ptr<WatcherSlot> slot = std::make_shared<WatcherSlot>();
  std::shared_ptr<std::atomic<bool>> started = std::make_shared<std::atomic<bool>>(false);
  EventRecorder recorder;

  // Waits until the start-up scan is done, so files added afterwards count as new.
  bool wait_started() { return eventually([&] { return started->load(); }); }

 private:
  WatchConfig config_;
  WorkChannelSender sender_;
  std::unique_ptr<platform::WorkerThread> thread_;
};

// Leaves the schedule at its default, which is what makes the configuration live, and the quality
// too, which the start tests find saved as 80.
inline WatchConfig live_config(const WatchFolders& folders, bool recursive = false) {
  WatchConfig config;
  config.watchDir = folders.in.string();
  config.outputDir = folders.out.string();
  config.recursive = recursive;
  config.options.speed = 10;
  return config;
}

}  // namespace korvane::test
