#pragma once

#include <chrono>

#include "converter/records/conversion_result.h"
#include "converter/runner/batch_job.h"
#include "converter/runner/multisize_job.h"

namespace korvane {

// The summary of a finished run: its lists in request order and its totals. The saved bytes
// come from the totals (0 when the outputs together are larger); the duration is whole
// milliseconds of `elapsed`. A multi-size run counts its one source once, and only when
// some size converted.
BatchSummary batch_summary(BatchJobOutcome outcome, std::chrono::steady_clock::duration elapsed);
MultiSizeSummary multisize_summary(MultiSizeJobOutcome outcome, std::uint64_t source_size,
                                   std::chrono::steady_clock::duration elapsed);

}  // namespace korvane
