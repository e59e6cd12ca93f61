#pragma once

// JSON forms of the batch and multi-size requests, read from command arguments
// (json::from_value<BatchConversionRequest>(value)); also readable from text and writable
// (for the developer tool), though the system itself never writes them.

#include <array>
#include <optional>
#include <string_view>

#include "converter/records/conversion_options_json.h"
#include "converter/records/requests.h"
#include "json/error.h"
#include "json/record.h"
#include "json/value.h"

template <>
struct korvane::json::EnumTraits<korvane::OnConflict> {
  static constexpr std::array<std::string_view, 3> texts{"rename", "skip", "overwrite"};
};
template <>
struct korvane::json::EnumTraits<korvane::AfterConversion> {
  static constexpr std::array<std::string_view, 2> texts{"keep", "trash"};
};
template <>
struct korvane::json::EnumTraits<korvane::SizeMode> {
  static constexpr std::array<std::string_view, 2> texts{"fit", "cover"};
};

KV_JSON_DECLARE_CODEC(korvane::SizeSpec)
KV_JSON_DECLARE_CODEC(korvane::BatchConversionRequest)
KV_JSON_DECLARE_CODEC(korvane::MultiSizeRequest)

namespace korvane {

// An optional `onConflict` command argument: missing (nullptr) or null gives none; the value
// text or a one-member object {"skip": null} gives the policy; anything else is refused with
// the reader's message.
json::ReadResult<std::optional<OnConflict>> read_optional_on_conflict_value(const json::Value* argument);

}  // namespace korvane
