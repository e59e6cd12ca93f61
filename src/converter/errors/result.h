#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "converter/errors/app_error.h"

namespace korvane {

// A value or the AppError that prevented it. Failures are values in this code base:
// nothing a user can cause is reported by throwing.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(AppError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  AppError& error() & { assert(!ok()); return std::get<1>(state_); }
  const AppError& error() const& { assert(!ok()); return std::get<1>(state_); }
  AppError&& error() && { assert(!ok()); return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, AppError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(AppError error) : error_(std::move(error)), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  AppError& error() & { assert(failed_); return error_; }
  const AppError& error() const& { assert(failed_); return error_; }
  AppError&& error() && { assert(failed_); return std::move(error_); }

 private:
  AppError error_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace korvane

// Returns the error of a failed Result from the enclosing function.
#define KV_TRY(expr)                                  \
  do {                                                \
    auto kv_try_result_ = (expr);                     \
    if (!kv_try_result_.ok()) return std::move(kv_try_result_).error(); \
  } while (0)

// Declares `var` from the value of a Result, or returns its error.
#define KV_ASSIGN_OR_RETURN(var, expr)                \
  auto var##_result_ = (expr);                        \
  if (!var##_result_.ok()) return std::move(var##_result_).error(); \
  auto var = std::move(var##_result_).value()
