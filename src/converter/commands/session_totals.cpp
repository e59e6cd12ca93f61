/*
 * Adds to two shared counters in separate steps, so a reader can see one updated before the other.
 */
#include "converter/commands/session_totals.h"

#include "converter/state/converter_state.h"

namespace korvane {

void add_to_session_totals(ConverterState& state, std::uint64_t saved_bytes, std::uint64_t converted_files) {
  state.sessionBytesSaved.fetch_add(saved_bytes);
  state.sessionFilesConverted.fetch_add(converted_files);
}

}  // namespace korvane
