#include "devhost_app.h"

#include <glib.h>

#include <utility>

#include "app/events.h"

namespace korvane::devhost {
namespace {

constexpr std::string_view kMainWindow = "main";

}  // namespace

DevhostApp::DevhostApp(ManagedStates states, const std::vector<std::filesystem::path>& scope_folders,
                       Broadcast broadcast, std::function<void()> quit)
    : states_(std::move(states)),
      scope_(scope_folders),
      broadcast_(std::move(broadcast)),
      quit_(std::move(quit)),
      main_thread_(std::this_thread::get_id()),
      tasks_(std::make_unique<platform::TaskPool>(4)),
      blocking_(std::make_unique<platform::BlockingPool>()) {}

DevhostApp::~DevhostApp() { shut_down(); }

void DevhostApp::shut_down() {
  std::unique_ptr<platform::TaskPool> tasks;
  std::unique_ptr<platform::BlockingPool> blocking;
  {
    std::lock_guard lock(pools_mutex_);
    tasks = std::move(tasks_);
    blocking = std::move(blocking_);
  }
  tasks.reset();
  blocking.reset();
}

platform::Outcome DevhostApp::emit(std::string_view event, std::string_view json) {
  platform::Outcome checked = check_event(event, json);
  if (!checked.ok()) return checked;
  run_on_main_thread([this, event = std::string(event), json = std::string(json)] { broadcast_(event, json); });
  return platform::Outcome::success();
}

void DevhostApp::run_on_main_thread(std::function<void()> work) {
  if (is_main_thread()) {
    work();
    return;
  }
  auto* held = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (...) {
        }
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void DevhostApp::spawn_task(std::function<void()> task) {
  {
    std::lock_guard lock(pools_mutex_);
    if (tasks_) {
      tasks_->post(std::move(task));
      return;
    }
  }
  task();
}

void DevhostApp::spawn_blocking(std::function<void()> body) {
  {
    std::lock_guard lock(pools_mutex_);
    if (blocking_ && blocking_->post(body)) return;
  }
  body();
}

bool DevhostApp::has_window(std::string_view label) { return label == kMainWindow; }

bool DevhostApp::is_window_visible(std::string_view label) { return label == kMainWindow && window_visible_.load(); }

platform::Outcome DevhostApp::show_window(std::string_view label) {
  if (label != kMainWindow) return platform::Outcome::failure(window_not_found(label));
  window_visible_.store(true);
  return platform::Outcome::success();
}

platform::Outcome DevhostApp::hide_window(std::string_view label) {
  if (label != kMainWindow) return platform::Outcome::failure(window_not_found(label));
  window_visible_.store(false);
  return platform::Outcome::success();
}

platform::Outcome DevhostApp::focus_window(std::string_view label) {
  if (label != kMainWindow) return platform::Outcome::failure(window_not_found(label));
  return platform::Outcome::success();
}

void DevhostApp::request_exit(int) {
  run_on_main_thread([this] { quit_(); });
}

}  // namespace korvane::devhost
