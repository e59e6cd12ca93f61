#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "converter/errors/app_error.h"
#include "converter/records/conversion_result.h"

namespace korvane {

// One converted input (batch) or size (multi-size), with its position in the request.
struct IndexedResult {
  std::uint64_t index = 0;
  ConversionResult result;
};

// One skipped or failed input or size: the input path (batch) or the size's name
// (multi-size), and the reason or the user-facing error text.
struct IndexedItem {
  std::uint64_t index = 0;
  std::string path;
  std::string text;

  bool operator==(const IndexedItem&) const = default;
};

// A list that jobs append to from several threads; read once, after the run.
template <typename T>
class Collector {
 public:
  void push(T item) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
  }
  // Everything collected, in the order of the request (by index; stable).
  std::vector<T> take_sorted() {
    std::vector<T> items;
    {
      std::lock_guard lock(mutex_);
      items.swap(items_);
    }
    std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return a.index < b.index; });
    return items;
  }

 private:
  std::mutex mutex_;
  std::vector<T> items_;
};

// What planning put in a job's slot: a reserved output, a reason to skip, or the planning
// error. The job moves the value out once and leaves Taken behind.
struct SlotTaken {};
struct SlotSkip {
  std::string reason;
};
struct SlotPlanError {
  AppError error;
};

template <typename Reserved>
class OutputSlot {
 public:
  using Value = std::variant<SlotTaken, Reserved, SlotSkip, SlotPlanError>;

  OutputSlot() = default;
  explicit OutputSlot(Value value) : value_(std::move(value)) {}
  OutputSlot(OutputSlot&& other) noexcept : value_(other.take()) {}
  OutputSlot& operator=(OutputSlot&& other) noexcept {
    if (this != &other) {
      Value value = other.take();
      std::lock_guard lock(mutex_);
      value_ = std::move(value);
    }
    return *this;
  }
  OutputSlot(const OutputSlot&) = delete;
  OutputSlot& operator=(const OutputSlot&) = delete;

  Value take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, Value(SlotTaken{}));
  }

 private:
  std::mutex mutex_;
  Value value_{SlotTaken{}};
};

}  // namespace korvane
