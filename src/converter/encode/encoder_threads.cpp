/*
 * Splits the online processors among the conversions in flight: with 8 processors, 3 jobs get 2
 * encoder threads each and 20 jobs get 1.
 */
#include "converter/encode/encoder_threads.h"

#include <algorithm>

#include "platform/threads.h"

namespace korvane {

std::uint32_t processor_count() {
  const unsigned n = platform::online_processor_count();
  return n == 0 ? 4u : static_cast<std::uint32_t>(n);
}

std::uint32_t EncoderThreads::per_encoder() const {
  const std::uint32_t jobs = std::max<std::uint32_t>(jobsInFlight, 1);
  return std::max<std::uint32_t>(processor_count() / jobs, 1);
}

}  // namespace korvane
