#pragma once

// JSON forms of ConversionPreset {name, description, options, isBuiltin} and Macro {name,
// description, options, outputDir, filenameSuffix, isBuiltin}; lists are std::vector of them
// (json::from_value<std::vector<Macro>>, strict: one bad element refuses the list).

#include "converter/records/conversion_options_json.h"
#include "json/record.h"
#include "storage/records/presets.h"

KV_JSON_DECLARE_CODEC(korvane::ConversionPreset)
KV_JSON_DECLARE_CODEC(korvane::Macro)
