#include "app/headless/headless_app.h"

#include <future>
#include <utility>

#include "app/events.h"

namespace korvane {
namespace {

constexpr std::string_view kMainWindow = "main";

}  // namespace

HeadlessApp::HeadlessApp(ManagedStates states, const std::vector<std::filesystem::path>& scope_folders)
    : states_(std::move(states)),
      scope_(scope_folders),
      main_queue_(std::make_unique<platform::TaskPool>(1)),
      tasks_(std::make_unique<platform::TaskPool>(4)),
      blocking_(std::make_unique<platform::BlockingPool>()) {
  std::promise<std::thread::id> id;
  main_queue_->post([&id] { id.set_value(std::this_thread::get_id()); });
  main_thread_ = id.get_future().get();
}

HeadlessApp::~HeadlessApp() {
  std::unique_ptr<platform::TaskPool> tasks;
  std::unique_ptr<platform::BlockingPool> blocking;
  {
    std::lock_guard lock(pools_mutex_);
    tasks = std::move(tasks_);
    blocking = std::move(blocking_);
  }
  tasks.reset();
  blocking.reset();
  main_queue_.reset();
}

platform::Outcome HeadlessApp::emit(std::string_view event, std::string_view json) {
  platform::Outcome checked = check_event(event, json);
  if (!checked.ok()) return checked;
  return events_.emit(event, json);
}

void HeadlessApp::run_on_main_thread(std::function<void()> work) {
  if (is_main_thread()) {
    work();
    return;
  }
  main_queue_->post(std::move(work));
}

void HeadlessApp::run_on_main_thread_and_wait(std::function<void()> work) {
  std::promise<void> done;
  run_on_main_thread([&] {
    try {
      work();
    } catch (...) {
    }
    done.set_value();
  });
  done.get_future().wait();
}

bool HeadlessApp::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void HeadlessApp::spawn_task(std::function<void()> task) {
  {
    std::lock_guard lock(pools_mutex_);
    if (tasks_) {
      tasks_->post(std::move(task));
      return;
    }
  }
  task();
}

void HeadlessApp::spawn_blocking(std::function<void()> body) {
  {
    std::lock_guard lock(pools_mutex_);
    if (blocking_ && blocking_->post(body)) return;
  }
  body();
}

bool HeadlessApp::has_window(std::string_view label) { return label == kMainWindow; }

bool HeadlessApp::is_window_visible(std::string_view label) { return label == kMainWindow && window_visible_.load(); }

platform::Outcome HeadlessApp::show_window(std::string_view label) {
  if (label != kMainWindow) return platform::Outcome::failure(window_not_found(label));
  window_visible_.store(true);
  shows_.fetch_add(1);
  return platform::Outcome::success();
}

platform::Outcome HeadlessApp::hide_window(std::string_view label) {
  if (label != kMainWindow) return platform::Outcome::failure(window_not_found(label));
  window_visible_.store(false);
  return platform::Outcome::success();
}

platform::Outcome HeadlessApp::focus_window(std::string_view label) {
  if (label != kMainWindow) return platform::Outcome::failure(window_not_found(label));
  focuses_.fetch_add(1);
  return platform::Outcome::success();
}

void HeadlessApp::request_exit(int status) {
  std::lock_guard lock(exit_mutex_);
  if (!exit_status_) exit_status_ = status;
}

std::optional<int> HeadlessApp::exit_status() const {
  std::lock_guard lock(exit_mutex_);
  return exit_status_;
}

}  // namespace korvane
