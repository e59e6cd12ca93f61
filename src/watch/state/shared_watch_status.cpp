/*
 * Hands the optional status values from one thread to another by moving them in and copying them
 * out under a lock each. No method returns a reference to guarded data or takes a second lock.
 * Separate getter calls can therefore return values from before and after an update.
 */
#include "watch/state/shared_watch_status.h"

#include <utility>

namespace korvane {

void SharedWatchStatus::set_next_run(std::optional<ZonedInstant> next_run) {
  std::lock_guard lock(next_run_mutex_);
  next_run_ = next_run;
}

std::optional<ZonedInstant> SharedWatchStatus::next_run() const {
  std::lock_guard lock(next_run_mutex_);
  return next_run_;
}

void SharedWatchStatus::set_paused_reason(std::optional<std::string> reason) {
  std::lock_guard lock(paused_mutex_);
  paused_reason_ = std::move(reason);
}

std::optional<std::string> SharedWatchStatus::paused_reason() const {
  std::lock_guard lock(paused_mutex_);
  return paused_reason_;
}

void SharedWatchStatus::set_last_error(std::string text) {
  std::lock_guard lock(last_error_mutex_);
  last_error_ = std::move(text);
}

std::optional<std::string> SharedWatchStatus::last_error() const {
  std::lock_guard lock(last_error_mutex_);
  return last_error_;
}

}  // namespace korvane
