/*
 * Turns small page commands into requests on the converter state or reads of it. Pause, resume and
 * the two cancels only place a request and reply at once, without waiting for the running work to
 * react. The two getters format what the state holds at that moment.
 */
#include "converter/commands/converter_state_commands.h"

#include <fmt/format.h>

#include "converter/runner/progress_reporter.h"
#include "converter/state/converter_state.h"

namespace korvane {

CommandReply resume_conversion(ConverterState& state) {
  request_resume(state);
  return CommandReply::null();
}

CommandReply pause_conversion(ConverterState& state) {
  request_pause(state);
  return CommandReply::null();
}

CommandReply cancel_preview(ConverterState& state) {
  request_preview_cancel(state);
  return CommandReply::null();
}

CommandReply cancel_conversion(ConverterState& state) {
  // The request itself reports whether there was anything to cancel, so no separate check can go
  // stale between the two.
  if (!request_cancel(state)) return CommandReply::error("No conversion in progress");
  return CommandReply::null();
}

CommandReply get_session_stats(const ConverterState& state) {
  // Two plain loads: the pair is not one snapshot, which the page does not need.
  const std::uint64_t saved = state.sessionBytesSaved.load();
  const std::uint64_t files = state.sessionFilesConverted.load();
  return CommandReply::value(fmt::format("[{},{}]", saved, files));
}

CommandReply get_conversion_progress(const ConverterState& state) {
  return CommandReply::value(last_progress_json(state));
}

}  // namespace korvane
