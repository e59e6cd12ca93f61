#pragma once

// The host services on GTK: the window "main", GTK's native file chooser (the desktop
// portal's where one runs), libnotify, and GIO's default handlers. Only the files of this
// folder include it.

#include <mutex>
#include <string>

#include "app/host/host_services.h"
#include "platform/desktop/shell.h"

namespace korvane::desktop {

class GtkHostServices final : public HostServices {
 public:
  explicit GtkHostServices(DesktopApp::Shell& shell) : shell_(shell) {}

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
  DesktopApp::Shell& shell_;
  // libnotify keeps its connection and names in globals of its own: one call at a time.
  std::mutex notify_mutex_;
};

// Text as GTK and the notification server take it: valid UTF-8 without NUL characters.
std::string plain_text(std::string_view text);

}  // namespace korvane::desktop
