#pragma once

#include <cstdint>

namespace korvane {

// How the output size follows from the source size. Members unused by a variant are 0.
struct ResizeMode {
  enum class Type : std::uint8_t { None, Percentage, Exact, FitWithin, Width, Height, Cover };

  Type type = Type::None;
  // percentage: a = value; exact, cover: a = width, b = height; fitWithin: a = maxWidth,
  // b = maxHeight; width: a = width; height: a = height.
  std::uint32_t a = 0;
  std::uint32_t b = 0;

  static ResizeMode none() { return {}; }
  static ResizeMode percentage(std::uint32_t value) { return {Type::Percentage, value, 0}; }
  static ResizeMode exact(std::uint32_t width, std::uint32_t height) { return {Type::Exact, width, height}; }
  static ResizeMode fit_within(std::uint32_t max_width, std::uint32_t max_height) {
    return {Type::FitWithin, max_width, max_height};
  }
  static ResizeMode width(std::uint32_t width) { return {Type::Width, width, 0}; }
  static ResizeMode height(std::uint32_t height) { return {Type::Height, height, 0}; }
  static ResizeMode cover(std::uint32_t width, std::uint32_t height) { return {Type::Cover, width, height}; }

  bool operator==(const ResizeMode&) const = default;
};

}  // namespace korvane
