/*
 * Reserves decode memory for a picture at a shared gate and derives a thread allowance from the
 * number of current holders.
 */
#include "converter/commands/picture_command_support.h"

#include <algorithm>
#include <cstdint>

#include "converter/info/load_input.h"

namespace korvane {

MemoryReservation admit_picture_memory(const std::filesystem::path& path, MemoryGate& gate) {
  const std::uint64_t estimate = estimate_decode_memory(path);
  reserve_memory(gate, estimate);
  // Takes the same estimate that was just reserved, so the amount given back matches.
  return MemoryReservation(gate, estimate);
}

EncoderThreads picture_command_threads(const MemoryGate& gate) {
  // With no holders the count is raised to 1, then capped before it is narrowed to 32 bits.
  const std::uint64_t holders = std::max<std::uint64_t>(gate.holders(), 1);
  return EncoderThreads::for_jobs(static_cast<std::uint32_t>(std::min<std::uint64_t>(holders, UINT32_MAX)));
}

}  // namespace korvane
