#include "converter/commands/command_frame.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <utility>

#include <fmt/format.h>

namespace korvane {
namespace {

// The body with the promise of its outcome. Whatever happens to the body, the promise is
// kept exactly once: by the body's outcome, by its fault, or, when the pool destroys the body
// unrun, by the text saying so.
class BodyTask {
 public:
  explicit BodyTask(std::function<ConversionOutcome()> body) : body_(std::move(body)) {}
  BodyTask(const BodyTask&) = delete;
  BodyTask& operator=(const BodyTask&) = delete;
  ~BodyTask() { keep(CommandReply::error(background_task_failed_text("the task was dropped before it ran"))); }

  std::future<ConversionOutcome> outcome() { return promise_.get_future(); }

  void run() {
    if (kept_.load()) return;
    try {
      keep(body_());
    } catch (const std::exception& fault) {
      keep(CommandReply::error(background_task_failed_text(fault.what())));
    } catch (...) {
      keep(CommandReply::error(background_task_failed_text("unknown cause")));
    }
  }

  // The first outcome counts; later ones are dropped.
  void keep(ConversionOutcome outcome) {
    if (kept_.exchange(true)) return;
    promise_.set_value(std::move(outcome));
  }

 private:
  std::function<ConversionOutcome()> body_;
  std::promise<ConversionOutcome> promise_;
  std::atomic<bool> kept_{false};
};

}  // namespace

std::string background_task_failed_text(std::string_view cause) {
  return fmt::format("Internal error: background task failed ({})", cause);
}

CommandReply run_blocking_command(const BlockingSpawn& spawn, std::function<ConversionOutcome()> body) {
  auto task = std::make_shared<BodyTask>(std::move(body));
  std::future<ConversionOutcome> outcome = task->outcome();
  try {
    spawn([task] { task->run(); });
  } catch (const std::exception& fault) {
    // The pool refused the body before taking it: nothing runs.
    task->keep(CommandReply::error(background_task_failed_text(fault.what())));
  }
  task.reset();
  return outcome.get();
}

}  // namespace korvane
