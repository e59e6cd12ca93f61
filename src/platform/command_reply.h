#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace korvane {

// The answer of one page command: a JSON value as compact text (the call resolves with it)
// or the command's own error sentence (the call is rejected with that text, unchanged).
class CommandReply {
 public:
  static CommandReply value(std::string json) { return CommandReply(true, std::move(json)); }
  static CommandReply null() { return CommandReply(true, "null"); }
  static CommandReply error(std::string text) { return CommandReply(false, std::move(text)); }

  bool ok() const { return ok_; }
  // The reply's JSON text when ok(), else the error sentence.
  const std::string& text() const& { return text_; }
  std::string&& text() && { return std::move(text_); }

  bool operator==(const CommandReply&) const = default;

 private:
  CommandReply(bool ok, std::string text) : ok_(ok), text_(std::move(text)) {}
  bool ok_;
  std::string text_;
};

// "Internal error: background task failed ({cause})": the reply of a command task that failed
// without an answer of its own.
inline std::string background_task_failed(std::string_view cause) {
  std::string text = "Internal error: background task failed (";
  text += cause;
  text += ')';
  return text;
}

// Runs a command's work; a fault escaping it becomes the background-task reply with the
// fault's own text ("unknown cause" when it carries none).
template <class Work>
CommandReply reply_catching_faults(Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const std::exception& fault) {
    return CommandReply::error(background_task_failed(fault.what()));
  } catch (...) {
    return CommandReply::error(background_task_failed("unknown cause"));
  }
}

}  // namespace korvane
