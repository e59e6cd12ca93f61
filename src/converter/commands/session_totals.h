#pragma once

#include <cstdint>

namespace korvane {

class ConverterState;

// The bytes one output saved against its original: 0 when the output is larger.
inline std::uint64_t bytes_saved(std::uint64_t original_size, std::uint64_t new_size) {
  return original_size > new_size ? original_size - new_size : 0;
}

// Adds a run's saved bytes and converted files to the totals of this application run.
void add_to_session_totals(ConverterState& state, std::uint64_t saved_bytes, std::uint64_t converted_files);

}  // namespace korvane
