#pragma once

#include "json/value.h"

namespace korvane {

// A copy of the value with the older snake_case names of the fitWithin sizes rewritten at
// every depth: with `to_camel` set, max_width becomes maxWidth and max_height maxHeight;
// clear, the other way round. Other keys and all values stay as they are. Where a rename
// makes two keys equal, the member from the snake_case key survives.
json::Value rewrite_legacy_keys(const json::Value& value, bool to_camel);

}  // namespace korvane
