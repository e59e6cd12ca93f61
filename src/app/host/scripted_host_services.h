#pragma once

// The host services without a window, scripted: for tests and the development host. Dialogs
// answer from a queue, notifications and opened targets are recorded, and the window "main"
// is a simulated one on one monitor that set_size, set_min_size, centre, maximise and
// unmaximise change as a window manager would. Answers come at once, on the calling thread.
// Safe from any thread.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/host/host_services.h"

namespace korvane {

class ScriptedHostServices final : public HostServices {
 public:
  using DialogRequest = std::variant<OpenDialogRequest, SaveDialogRequest>;

  ScriptedHostServices();

  // --- the script ---
  // The answer of the next dialog, open and save alike, in order: the chosen paths (a save
  // dialog takes the first), or nothing for a cancelled dialog. An empty queue cancels.
  void queue_dialog_answer(std::optional<std::vector<std::string>> paths);
  // Whether a notification server answers (it does at first). Without one nothing is shown.
  void set_notification_server(bool answers);
  // The opener fails with this text from now on; nothing makes it succeed again.
  void set_open_failure(std::optional<std::string> text);
  // The simulated screen: its monitors (the first one holds the window) and the pointer.
  void set_monitors(std::vector<MonitorInfo> monitors);
  void set_cursor_position(PixelPoint position);
  // Takes the window away (its calls then answer "Window main not found") or brings it back.
  void set_window_exists(bool exists);

  // --- what happened ---
  std::vector<DialogRequest> dialogs() const;
  std::vector<NotificationRequest> notifications() const;  // those shown
  std::vector<OpenTarget> opened() const;
  WindowFacts window() const;
  std::optional<LogicalSize> min_size() const;

  // --- HostServices ---
  std::string framework_version() override;
  std::optional<WindowFacts> window_facts() override;
  std::vector<MonitorInfo> monitors() override;
  PixelPoint cursor_position() override;
  void change_window(WindowChange change) override;
  void set_window_size(LogicalSize size) override;
  void set_window_min_size(std::optional<LogicalSize> size) override;
  void open_dialog(const OpenDialogRequest& request, PathsDone done) override;
  void save_dialog(const SaveDialogRequest& request, PathDone done) override;
  void notification_server_answers(std::function<void(bool)> done) override;
  void show_notification(const NotificationRequest& request, OutcomeDone done) override;
  void open_with_system(const OpenTarget& target, OutcomeDone done) override;

 private:
  std::optional<std::vector<std::string>> next_dialog_answer(DialogRequest request);
  // With the lock held.
  void place_window(PixelSize size);
  void center_window();

  mutable std::mutex mutex_;
  struct DialogAnswer {
    bool chosen = false;
    std::vector<std::string> paths;
  };
  std::deque<DialogAnswer> dialog_answers_;
  std::vector<DialogRequest> dialogs_;
  bool notification_server_ = true;
  std::vector<NotificationRequest> notifications_;
  std::optional<std::string> open_failure_;
  std::vector<OpenTarget> opened_;
  std::vector<MonitorInfo> monitors_;
  PixelPoint cursor_;
  bool window_exists_ = true;
  WindowFacts window_;
  std::optional<LogicalSize> min_size_;
  // The size to return to when unmaximised.
  PixelSize restore_size_;
  PixelPoint restore_position_;
};

}  // namespace korvane
