#pragma once

#include <functional>
#include <memory>

#include "platform/event_emitter.h"
#include "platform/threads.h"
#include "watch/schedule/watch_clock.h"
#include "watch/worker/watch_timings.h"

namespace korvane {

// What the watch folder needs of the desktop shell, and the worker's clock and timings
// (tests shorten them). A default host emits nothing and refreshes nothing.
struct WatchHost {
  // Sends "watch-event", "watch-restored" and "watch-stopped"; failures are ignored.
  platform::EventEmitter* emitter = nullptr;
  // Asks for the menu-bar icon to be brought up to date; returns at once.
  std::function<void()> request_tray_refresh;
  // The worker's clock; empty: the system clock in the local zone.
  WatchClock clock;
  WatchTimings timings;
  // Called on a new worker's thread once its start-up scan is done (tests wait for it).
  std::function<void()> worker_started;
  // Starts the worker thread, storing the errno of a refusal; empty: a WorkerThread named
  // "watch-folder".
  std::function<std::unique_ptr<platform::WorkerThread>(std::function<void()>, std::size_t, int&)> start_thread;

  void emit(std::string_view event, std::string_view json) const {
    if (emitter != nullptr) emitter->emit(event, json);
  }
  void refresh_tray() const {
    if (request_tray_refresh) request_tray_refresh();
  }
};

}  // namespace korvane
