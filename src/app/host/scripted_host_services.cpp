/*
 * Simulates the desktop behind the host commands in memory. The script setters and the service
 * calls share one state under one mutex: setters fix what later calls answer, and the calls record
 * what was asked or shown for a test to read back. Window changes go through place_window and
 * center_window, which expect the lock to be held already. Callbacks run before the call returns,
 * but after the lock is released, so a callback may call back into the object without deadlocking
 * on the non-recursive mutex.
 */
#include "app/host/scripted_host_services.h"

#include <algorithm>
#include <utility>

namespace korvane {
namespace {

MonitorInfo default_monitor() {
  MonitorInfo monitor;
  monitor.name = "Virtual-1";
  monitor.size = {1600, 1200};
  monitor.work_size = {1600, 1200};
  monitor.primary = true;
  return monitor;
}

}  // namespace

// The order counts: the minimum is set before place_window applies it, and centring needs the
// final size. On the 1600 by 1200 monitor a 1400 by 900 window lands at (100, 150).
ScriptedHostServices::ScriptedHostServices() : monitors_{default_monitor()} {
  window_.title = "Korvane";
  window_.visible = true;
  window_.focused = true;
  min_size_ = LogicalSize{1000, 700};
  place_window({1400, 900});
  center_window();
}

void ScriptedHostServices::queue_dialog_answer(std::optional<std::vector<std::string>> paths) {
  std::lock_guard lock(mutex_);
  // The flag keeps a cancelled dialog distinct from one answered with an empty list; both store no
  // paths.
  dialog_answers_.push_back(DialogAnswer{paths.has_value(), paths.value_or(std::vector<std::string>())});
}

void ScriptedHostServices::set_notification_server(bool answers) {
  std::lock_guard lock(mutex_);
  notification_server_ = answers;
}

void ScriptedHostServices::set_open_failure(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  open_failure_ = std::move(text);
}

void ScriptedHostServices::set_monitors(std::vector<MonitorInfo> monitors) {
  std::lock_guard lock(mutex_);
  // The window stays where it is; the new list takes effect at the next centring or maximising.
  monitors_ = std::move(monitors);
}

void ScriptedHostServices::set_cursor_position(PixelPoint position) {
  std::lock_guard lock(mutex_);
  cursor_ = position;
}

void ScriptedHostServices::set_window_exists(bool exists) {
  std::lock_guard lock(mutex_);
  // Only window_facts consults this flag. The simulated window keeps its state meanwhile and shows
  // it again on return.
  window_exists_ = exists;
}

std::vector<ScriptedHostServices::DialogRequest> ScriptedHostServices::dialogs() const {
  std::lock_guard lock(mutex_);
  return dialogs_;
}

std::vector<NotificationRequest> ScriptedHostServices::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::vector<OpenTarget> ScriptedHostServices::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

WindowFacts ScriptedHostServices::window() const {
  std::lock_guard lock(mutex_);
  return window_;
}

std::optional<LogicalSize> ScriptedHostServices::min_size() const {
  std::lock_guard lock(mutex_);
  return min_size_;
}

std::string ScriptedHostServices::framework_version() { return "0.0.0-scripted"; }

std::optional<WindowFacts> ScriptedHostServices::window_facts() {
  std::lock_guard lock(mutex_);
  if (!window_exists_) return std::nullopt;
  return window_;
}

std::vector<MonitorInfo> ScriptedHostServices::monitors() {
  std::lock_guard lock(mutex_);
  return monitors_;
}

PixelPoint ScriptedHostServices::cursor_position() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

// Sets the size, raised side by side to the minimum: 800 by 900 under a minimum of 1000 by 700
// becomes 1000 by 900. Inner and outer sizes are equal because the simulated window has no frame.
// The position is left alone.
void ScriptedHostServices::place_window(PixelSize size) {
  if (min_size_) {
    size.width = std::max<std::int64_t>(size.width, min_size_->width);
    size.height = std::max<std::int64_t>(size.height, min_size_->height);
  }
  window_.inner_size = size;
  window_.outer_size = size;
}

void ScriptedHostServices::center_window() {
  if (monitors_.empty()) return;
  const MonitorInfo& screen = monitors_.front();
  // Half the free space on each axis, from the work area's corner. A window wider than the work
  // area gets a negative offset: 1800 on 1600 starts 100 to the left.
  window_.outer_position = {screen.work_position.x + (screen.work_size.width - window_.outer_size.width) / 2,
                            screen.work_position.y + (screen.work_size.height - window_.outer_size.height) / 2};
  window_.inner_position = window_.outer_position;
}

void ScriptedHostServices::change_window(WindowChange change) {
  std::lock_guard lock(mutex_);
  // Resolved into a concrete change first, so the switch never meets a toggle.
  if (change == WindowChange::ToggleMaximize) change = window_.maximized ? WindowChange::Unmaximize : WindowChange::Maximize;
  switch (change) {
    case WindowChange::Center:
      if (!window_.maximized) center_window();
      break;
    case WindowChange::Maximize:
      // A second maximise must stop here, or it would save the maximised geometry as the one to
      // restore.
      if (window_.maximized || monitors_.empty()) break;
      restore_size_ = window_.inner_size;
      restore_position_ = window_.outer_position;
      window_.maximized = true;
      window_.inner_size = window_.outer_size = monitors_.front().work_size;
      window_.inner_position = window_.outer_position = monitors_.front().work_position;
      break;
    case WindowChange::Unmaximize:
      if (!window_.maximized) break;
      window_.maximized = false;
      // Goes through place_window because the minimum may have been raised while the window was
      // maximised.
      place_window(restore_size_);
      window_.inner_position = window_.outer_position = restore_position_;
      break;
    case WindowChange::ToggleMaximize:
      break;
  }
}

void ScriptedHostServices::set_window_size(LogicalSize size) {
  std::lock_guard lock(mutex_);
  const auto scale = window_.scale_factor;
  // The cast drops any fraction. Nothing here changes the scale factor from its default of 1, so
  // 1200 by 800 stays 1200 by 800.
  const PixelSize physical{static_cast<std::int64_t>(size.width * scale), static_cast<std::int64_t>(size.height * scale)};
  // A maximised window keeps its size until it is unmaximised, then takes this one.
  if (window_.maximized) {
    restore_size_ = physical;
  } else {
    place_window(physical);
  }
}

void ScriptedHostServices::set_window_min_size(std::optional<LogicalSize> size) {
  std::lock_guard lock(mutex_);
  min_size_ = size;
  // Placing the window at its present size grows it at once if the new minimum is larger; a lower
  // or removed minimum changes nothing. A maximised window meets the minimum when it is
  // unmaximised.
  if (!window_.maximized) place_window(window_.inner_size);
}

// Records the request, cancelled or not, and uses up one queued answer. The lock ends with this
// function, before the caller runs its callback.
std::optional<std::vector<std::string>> ScriptedHostServices::next_dialog_answer(DialogRequest request) {
  std::lock_guard lock(mutex_);
  dialogs_.push_back(std::move(request));
  if (dialog_answers_.empty()) return std::nullopt;
  DialogAnswer answer = std::move(dialog_answers_.front());
  dialog_answers_.pop_front();
  if (!answer.chosen) return std::nullopt;
  return std::move(answer.paths);
}

void ScriptedHostServices::open_dialog(const OpenDialogRequest& request, PathsDone done) {
  done(next_dialog_answer(request));
}

void ScriptedHostServices::save_dialog(const SaveDialogRequest& request, PathDone done) {
  auto answer = next_dialog_answer(request);
  // An empty list counts as cancelled here, since front() needs an element; open_dialog passes an
  // empty list on as it is.
  if (!answer || answer->empty()) return done(std::nullopt);
  done(std::move(answer->front()));
}

void ScriptedHostServices::notification_server_answers(std::function<void(bool)> done) {
  // Copied out under the lock so that the callback runs without it.
  bool answers = false;
  {
    std::lock_guard lock(mutex_);
    answers = notification_server_;
  }
  done(answers);
}

void ScriptedHostServices::show_notification(const NotificationRequest& request, OutcomeDone done) {
  {
    std::lock_guard lock(mutex_);
    if (notification_server_) notifications_.push_back(request);
  }
  done(platform::Outcome::success());
}

void ScriptedHostServices::open_with_system(const OpenTarget& target, OutcomeDone done) {
  std::optional<std::string> failure;
  {
    std::lock_guard lock(mutex_);
    failure = open_failure_;
    // A target refused by the scripted failure is not recorded, so opened() lists successes only.
    if (!failure) opened_.push_back(target);
  }
  done(failure ? platform::Outcome::failure(*failure) : platform::Outcome::success());
}

}  // namespace korvane
