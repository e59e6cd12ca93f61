#pragma once

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvane::test {

// A notification server on the session bus (org.freedesktop.Notifications) that records
// what it is asked to show, on a thread and a bus connection of its own.
class FakeNotificationServer {
 public:
  struct Shown {
    std::string app_name;
    std::string app_icon;
    std::string summary;
    std::string body;
    std::string desktop_entry;  // the hint, when sent
  };

  // The server's capabilities ("body", "body-markup", ...).
  explicit FakeNotificationServer(std::vector<std::string> capabilities);
  ~FakeNotificationServer();
  FakeNotificationServer(const FakeNotificationServer&) = delete;
  FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

  // Whether it owns the bus name within the time.
  bool wait_until_serving(std::chrono::milliseconds timeout) const;
  std::vector<Shown> shown() const;

 private:
  void serve();
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);

  const std::vector<std::string> capabilities_;
  GMainContext* context_;
  GMainLoop* loop_;
  std::atomic<bool> serving_{false};
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
  std::thread thread_;
};

}  // namespace korvane::test
