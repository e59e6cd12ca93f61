#pragma once

#include <cstdint>
#include <functional>

namespace korvane {

// Below this many pixels a band does not pay for starting a thread.
inline constexpr std::uint64_t kMinPixelsPerBand = 1u << 16;

// Runs `band(first_row, end_row)` over the rows [0, rows), split into at most `threads` bands
// of about equal height (fewer when a band would hold under kMinPixelsPerBand pixels), each
// on its own thread; the calling thread takes the last band, and any band whose thread cannot
// be started. Returns when every band is done; an exception thrown by a band is rethrown here
// once all have ended.
void for_each_row_band(std::uint32_t rows, std::uint32_t row_pixels, unsigned threads,
                       const std::function<void(std::uint32_t first_row, std::uint32_t end_row)>& band);

// Runs `band(first_row, end_row)` over the rows [0, rows) in exactly min(bands, rows) bands of
// about equal height (at least one), for callers that weigh the work themselves; threads,
// fallback and faults as above.
void run_row_bands(std::uint32_t rows, std::uint32_t bands,
                   const std::function<void(std::uint32_t first_row, std::uint32_t end_row)>& band);

}  // namespace korvane
