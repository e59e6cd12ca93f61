#pragma once

#include <string>
#include <vector>

#include "json/value.h"
#include "storage/records/app_settings.h"

namespace korvane {

// Salvages what it can from a damaged settings.json that still parses as a JSON object:
// starting from the defaults, each of the fifteen keys is read on its own (tried as it is,
// then with the legacy size names rewritten to camelCase, then to snake_case); a key that
// does not read keeps its default. The three lists keep every element that reads on its
// own, in order. Never fails; a non-object gives the defaults.
AppSettings recover_app_settings(const json::Value& settings);

// The lenient list readers of the recovery: each element read on its own with the same
// three tries; the elements that read are kept in order, the others dropped.
std::vector<ConversionPreset> read_preset_list_lenient(const json::Array& elements);
std::vector<Macro> read_macro_list_lenient(const json::Array& elements);
std::vector<std::string> read_string_list_lenient(const json::Array& elements);

}  // namespace korvane
