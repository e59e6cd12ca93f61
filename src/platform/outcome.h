#pragma once

#include <optional>
#include <string>
#include <utility>

namespace korvane::platform {

// What a platform service answers: success, or the service's own error text.
class Outcome {
 public:
  static Outcome success() { return Outcome(); }
  static Outcome failure(std::string text) { return Outcome(std::move(text)); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The error text; empty on success.
  const std::string& error() const {
    static const std::string none;
    return error_ ? *error_ : none;
  }

 private:
  Outcome() = default;
  explicit Outcome(std::string text) : error_(std::move(text)) {}
  std::optional<std::string> error_;
};

}  // namespace korvane::platform
