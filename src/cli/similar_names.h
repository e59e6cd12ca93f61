#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane::cli {

// Jaro similarity of two texts, compared by code point: 1 for equal texts, 0 for nothing
// in common.
double jaro_similarity(std::string_view a, std::string_view b);

// The candidates at least 0.7 similar to the typed text, least similar first (so the best
// suggestion is the last one).
std::vector<std::string> similar_names(std::string_view typed, const std::vector<std::string>& candidates);

}  // namespace korvane::cli
