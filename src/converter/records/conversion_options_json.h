#pragma once

// JSON form of ConversionOptions: the thirteen keys in declaration order, enumerations as
// their value texts, `resize` as the tagged object of ResizeMode. Every key may be missing
// (its default is used); unknown keys are skipped.
//
//   json::from_text<ConversionOptions>(text)      settings.json, watch.json
//   json::from_value<ConversionOptions>(value)    command arguments
//   json::to_text(options[, json::Layout::Pretty])

#include <array>
#include <string_view>

#include "converter/records/conversion_options.h"
#include "converter/records/resize_mode_json.h"
#include "json/record.h"

template <>
struct korvane::json::EnumTraits<korvane::OutputFormat> {
  static constexpr std::array<std::string_view, 4> texts{"avif", "webp", "png", "jpg"};
};
template <>
struct korvane::json::EnumTraits<korvane::ChromaSubsampling> {
  static constexpr std::array<std::string_view, 3> texts{"Yuv444", "Yuv422", "Yuv420"};
};
template <>
struct korvane::json::EnumTraits<korvane::ColorProfile> {
  static constexpr std::array<std::string_view, 2> texts{"keep", "srgb"};
};
template <>
struct korvane::json::EnumTraits<korvane::BitDepth> {
  static constexpr std::array<std::string_view, 3> texts{"auto", "eight", "ten"};
};
template <>
struct korvane::json::EnumTraits<korvane::ResizeAlgorithm> {
  static constexpr std::array<std::string_view, 4> texts{"nearest", "bilinear", "bicubic", "lanczos"};
};

KV_JSON_DECLARE_CODEC(korvane::ConversionOptions)

namespace korvane {

// Writes the member `key` (options, defaultOptions) holding the thirteen options as a nested
// object, in the writer's layout (pretty for settings.json and watch.json).
void write_options_field_pretty(json::Writer& w, std::string_view key, const ConversionOptions& options);

}  // namespace korvane
