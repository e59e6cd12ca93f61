#pragma once

// Compact JSON of the result records (output only: they are never read back).

#include <string>

#include "converter/records/conversion_result.h"
#include "json/writer.h"

namespace korvane {

void write_json(json::Writer& w, const ConversionResult& result);
void write_json(json::Writer& w, const BatchSummary& summary);
void write_json(json::Writer& w, const MultiSizeSummary& summary);

// {"inputPath":…,"outputPath":…,"originalSize":n,"newSize":n,"reductionPercent":x,
//  "width":n,"height":n,"durationMs":n,"warnings":[…]}
std::string write_conversion_result_json(const ConversionResult& result);
// The nine keys of BatchSummary, ending with "trashed".
std::string write_batch_summary_json(const BatchSummary& summary);
// The eight keys, ending with "cancelled".
std::string write_multisize_summary_json(const MultiSizeSummary& summary);

}  // namespace korvane
