#pragma once

#include <cstdint>

namespace korvane {

// How many encoder threads one conversion may use. A single conversion may use the whole
// machine; the jobs of a batch share it among the conversions in flight. Thread counts never
// change an encoder's output (AVIF tiling follows the picture's size alone).
struct EncoderThreads {
  std::uint32_t jobsInFlight = 1;  // conversions running at the same time (0 counts as 1)

  // One job: the whole machine.
  static EncoderThreads single_job() { return EncoderThreads{1}; }
  static EncoderThreads for_jobs(std::uint32_t jobs) { return EncoderThreads{jobs}; }

  // Threads for one encoder: the processor count shared among the jobs, at least 1.
  std::uint32_t per_encoder() const;
};

// Online processors; 4 when the count is unknown.
std::uint32_t processor_count();

}  // namespace korvane
