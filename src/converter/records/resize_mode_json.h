#pragma once

// JSON form of ResizeMode: an object tagged by `type` ("none", "percentage" {value},
// "exact" {width, height}, "fitWithin" {maxWidth, maxHeight} (also read as max_width,
// max_height), "width" {width}, "height" {height}, "cover" {width, height}), all sizes
// unsigned 32-bit. Read and write with json::from_text / from_value / to_text (json/read.h).

#include <string_view>

#include "converter/records/resize_mode.h"
#include "json/record.h"

namespace korvane {

// "none", "percentage", ... by variant code.
std::string_view resize_mode_type_text(ResizeMode::Type type);

}  // namespace korvane

KV_JSON_DECLARE_CODEC(korvane::ResizeMode)
