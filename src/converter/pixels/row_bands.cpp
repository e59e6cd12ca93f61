/*
 * Splits a range of rows into contiguous bands and runs them in parallel. One entry point derives
 * the band count from the pixel count and passes it to the other, which starts the threads. The
 * caller's thread works on the last band, then waits for the rest before it reports a failure.
 */
#include "converter/pixels/row_bands.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace korvane {

void for_each_row_band(std::uint32_t rows, std::uint32_t row_pixels, unsigned threads,
                       const std::function<void(std::uint32_t, std::uint32_t)>& band) {
  if (rows == 0) return;
  const std::uint64_t pixels = std::uint64_t{rows} * row_pixels;
  const std::uint64_t by_size = std::max<std::uint64_t>(1, pixels / kMinPixelsPerBand);
  run_row_bands(rows, static_cast<std::uint32_t>(std::min<std::uint64_t>({std::max(threads, 1u), by_size, rows})),
                band);
}

void run_row_bands(std::uint32_t rows, std::uint32_t bands,
                   const std::function<void(std::uint32_t, std::uint32_t)>& band) {
  if (rows == 0) return;
  bands = std::clamp<std::uint32_t>(bands, 1, rows);

  std::mutex fault_mutex;
  std::exception_ptr fault;
  // An exception leaving a thread would end the program, so it is kept here; only the first is
  // stored.
  auto guarded = [&](std::uint32_t first, std::uint32_t end) {
    try {
      band(first, end);
    } catch (...) {
      std::lock_guard lock(fault_mutex);
      if (!fault) fault = std::current_exception();
    }
  };

  std::vector<std::thread> workers;
  workers.reserve(bands - 1);
  std::uint32_t next = 0;
  for (std::uint32_t b = 0; b + 1 < bands; ++b) {
    // With 10 rows in 3 bands the ends are 3, 6 and 10. The 64-bit product cannot wrap.
    const auto end = static_cast<std::uint32_t>(std::uint64_t{rows} * (b + 1) / bands);
    try {
      workers.emplace_back(guarded, next, end);
    } catch (const std::system_error&) {
      guarded(next, end);  // no thread to be had: this band runs here
    }
    next = end;
  }
  guarded(next, rows);
  for (std::thread& worker : workers) worker.join();
  if (fault) std::rethrow_exception(fault);
}

}  // namespace korvane
