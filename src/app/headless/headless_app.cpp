/*
 * Builds a windowless application around a one-thread queue that plays the main thread, checking
 * events before recording them and keeping the first exit status under a mutex.
 */
#include "app/headless/headless_app.h"

#include <future>
#include <utility>

#include "app/events.h"

namespace korvane {
HeadlessApp::HeadlessApp(ManagedStates states, const std::vector<std::filesystem::path>& scope_folders)
    : states_(std::move(states)),
      scope_(scope_folders),
      main_queue_(std::make_unique<platform::TaskPool>(1)) {
  std::promise<std::thread::id> id;
  // Waiting for this task keeps the captured local alive and sets main_thread_ before the
  // constructor ends.
  main_queue_->post([&id] { id.set_value(std::this_thread::get_id()); });
  main_thread_ = id.get_future().get();
}

HeadlessApp::~HeadlessApp() {
  // The pools end first, because their last work may still post to the main queue.
  pools_.shut_down();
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
    // A throwing work must still reach set_value, or the caller would wait forever.
    try {
      work();
    } catch (...) {
    }
    done.set_value();
  });
  done.get_future().wait();
}

bool HeadlessApp::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void HeadlessApp::request_exit(int status) {
  std::lock_guard lock(exit_mutex_);
  if (!exit_status_) exit_status_ = status;
}

std::optional<int> HeadlessApp::exit_status() const {
  std::lock_guard lock(exit_mutex_);
  return exit_status_;
}

}  // namespace korvane
