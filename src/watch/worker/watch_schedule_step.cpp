/*
 * Keeps a scheduled watch on time: the due moment is planned once at start-up, then each worker
 * cycle compares it with the clock and scans when it has passed. Each plan is stored in the worker
 * and in the shared status. Planning has to come first, because without a planned moment the step
 * returns early.
 */
#include "watch/schedule/schedule.h"
#include "watch/worker/watch_worker.h"

namespace korvane {
namespace {

void plan_next_run(WatchWorker& worker, const ZonedInstant& reference, const LocalZone& zone) {
  worker.next_run = next_scheduled_run(worker.config.schedule, reference, zone);
  worker.status->set_next_run(worker.next_run);
}

}  // namespace

void plan_first_run(WatchWorker& worker, WatchStartMode mode, const WatchClockReading& loop_start) {
  if (worker.config.schedule.kind == WatchSchedule::Kind::Live) return;
  if (mode == WatchStartMode::Resume) {
    // A run that fell due while the program was not running happens once, at the first cycle.
    std::optional<ZonedInstant> reference;
    if (worker.ledger.last_run) {
      // A stored time that gives no instant leaves the reference empty, so planning counts from
      // the loop start instead.
      if (const std::optional<SysNanos> instant = instant_of_unix_millis(*worker.ledger.last_run)) {
        reference = loop_start.zone.at(*instant);
      }
    }
    plan_next_run(worker, reference ? *reference : loop_start.local(), loop_start.zone);
    return;
  }
  // The start-up scan counts as a run, whatever came of it.
  record_scheduled_run(worker.ledger, unix_millis(loop_start.instant));
  plan_next_run(worker, loop_start.local(), loop_start.zone);
}

void run_schedule_step(WatchWorker& worker, MonoTime now) {
  worker.rescan_forced = false;
  const WatchClockReading clock = worker.clock();
  // A run that falls due while files are queued stays due until the queue is empty.
  const bool due = worker.next_run && clock.instant >= worker.next_run->instant && worker.queue.empty() &&
                   (!worker.scheduled_retry || now >= *worker.scheduled_retry);
  if (!due) return;
  if (scan_watched_folder(worker, false, true, now)) {
    worker.scheduled_retry.reset();
    record_scheduled_run(worker.ledger, unix_millis(clock.instant));
    plan_next_run(worker, clock.local(), clock.zone);
  } else {
    // next_run stays as it was, so the run remains due and is tried again after the delay.
    worker.scheduled_retry = now + worker.timings.scheduled_retry;
  }
}

}  // namespace korvane
