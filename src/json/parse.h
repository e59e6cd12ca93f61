#pragma once

#include <string_view>

#include "json/error.h"
#include "json/value.h"

namespace korvane::json {

// Parses one JSON text into a value: objects sorted by key with the last of repeated keys
// kept, at most 127 nested arrays and objects, nothing but blanks after the value, strings
// valid UTF-8. A refusal carries the message and the line and column where reading stopped.
ReadResult<Value> parse(std::string_view text);

}  // namespace korvane::json
