#pragma once

// JSON form of AppSettings: the fifteen keys in declaration order; `theme` as "system",
// "light" or "dark"; the window pairs as [x, y] and [width, height] (or null).
//
//   json::from_text<AppSettings>(text)           settings.json (strict)
//   json::from_value<AppSettings>(value)         the `settings` argument of save_settings
//   recover_app_settings(value)                  a damaged settings.json (settings_recovery.h)
//   json::to_text(settings, json::Layout::Pretty) settings.json; compact for get_settings

#include <array>
#include <string_view>

#include "json/record.h"
#include "storage/records/app_settings.h"
#include "storage/records/presets_json.h"

template <>
struct korvane::json::EnumTraits<korvane::Theme> {
  static constexpr std::array<std::string_view, 3> texts{"system", "light", "dark"};
};

KV_JSON_DECLARE_CODEC(korvane::WindowPosition)
KV_JSON_DECLARE_CODEC(korvane::WindowSize)
KV_JSON_DECLARE_CODEC(korvane::AppSettings)

namespace korvane {

// The fields of the settings record, in declaration order (for the recovery reader).
std::span<const json::Field<AppSettings>> app_settings_fields();

}  // namespace korvane
