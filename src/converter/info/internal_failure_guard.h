#pragma once

#include <exception>
#include <string_view>
#include <utility>

#include "converter/errors/result.h"

namespace korvane {

// "Internal error while processing this image (<text>)", or "(unknown cause)" when the
// fault carries no text.
AppError internal_failure(std::string_view what);

// Runs picture work that returns a Result; a fault inside it (any C++ exception,
// std::bad_alloc included) becomes the internal-error message instead of ending the thread.
// Ordinary errors pass through untouched.
template <typename Fn>
auto run_guarded(Fn&& work) -> decltype(std::forward<Fn>(work)()) {
  try {
    return std::forward<Fn>(work)();
  } catch (const std::exception& fault) {
    return internal_failure(fault.what() != nullptr ? fault.what() : "");
  } catch (...) {
    return internal_failure({});
  }
}

}  // namespace korvane
