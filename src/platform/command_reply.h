#pragma once

#include <string>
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

}  // namespace korvane
