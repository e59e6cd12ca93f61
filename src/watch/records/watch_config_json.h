#pragma once

// JSON forms of WatchConfig (watchDir, outputDir and options required; recursive false,
// onConflict "rename", processExisting false, schedule {"kind":"live"} when missing) and of
// WatchSchedule, an object tagged by `kind`: {"kind":"live"}, {"kind":"interval",
// "minutes":n}, {"kind":"daily","time":"HH:MM"}.

#include <string>
#include <string_view>

#include "converter/records/conversion_options_json.h"
#include "converter/records/requests_json.h"
#include "json/error.h"
#include "json/record.h"
#include "watch/records/watch_config.h"

KV_JSON_DECLARE_CODEC(korvane::WatchSchedule)
KV_JSON_DECLARE_CODEC(korvane::WatchConfig)

namespace korvane {

// The text of watch.json read as a WatchConfig, or the reader's message (with its place).
json::ReadResult<WatchConfig> read_watch_config_json(std::string_view text);
// The content of watch.json: the pretty layout, no line break after the closing brace.
std::string write_watch_config_json(const WatchConfig& config);

}  // namespace korvane
