/*
 * Turns finished jobs into progress payloads and delivers them. ProgressReporter counts outcomes
 * and hands each payload to the run's sink; the batch sink stores it in ConverterState and then
 * emits it as an event, while the multi-size sink only emits. Workers report without a common
 * lock, so payloads may reach the sink out of count order.
 */
#include "converter/runner/progress_reporter.h"

#include <string>

#include "converter/state/converter_state.h"
#include "platform/log.h"

namespace korvane {

double progress_percent(std::uint64_t completed, std::uint64_t total) {
  if (total == 0) return 0.0;
  return static_cast<double>(completed) / static_cast<double>(total) * 100.0;
}

void ProgressReporter::record_outcome(std::string_view current_file, std::string_view status) {
  // fetch_add returns the old value, so adding 1 gives this outcome a count of its own: with 4 of
  // 10 done, the next call reports 5 and 50 percent, even if another worker finishes at the same
  // moment.
  const std::uint64_t completed = completed_.fetch_add(1) + 1;
  report(current_file, completed, status);
}

void ProgressReporter::report_pause_status(bool paused) {
  report({}, completed_.load(), paused ? kProgressStatusPaused : kProgressStatusProcessing);
}

void ProgressReporter::report(std::string_view current_file, std::uint64_t completed, std::string_view status) const {
  if (!sink_) return;
  ConversionProgress progress;
  progress.currentFile = std::string(current_file);
  progress.currentIndex = completed;
  progress.totalFiles = total_;
  progress.percent = progress_percent(completed, total_);
  progress.status = std::string(status);
  progress.bytesSaved = bytes_saved_ != nullptr ? bytes_saved_->load() : 0;
  sink_(std::move(progress));
}

platform::Outcome emit_progress_event(platform::EventEmitter& emitter, const ConversionProgress& progress) {
  return emitter.emit(kConversionProgressEvent, progress_json(progress));
}

void ProgressEvents::emit(const ConversionProgress& progress) {
  // Checked without a lock, so a worker already past this line may still emit after another has
  // silenced the run; the failure path therefore tests the flag again.
  if (silenced_.load()) return;
  const platform::Outcome outcome = emit_progress_event(emitter_, progress);
  if (outcome.ok()) return;
  // Two workers may fail at once; only the one that silences logs.
  if (!silenced_.exchange(true)) {
    log::logger("korvane_lib::converter::commands")
        ->debug("conversion-progress emit failed (silencing further emits): {}", outcome.error());
  }
}

void store_and_emit_progress(ConverterState& state, ProgressEvents& events, const ConversionProgress& progress) {
  // Stored before emitting, so a page that polls sees every report even after emits stop.
  state.store_last_progress(progress);
  events.emit(progress);
}

void emit_multisize_progress(ProgressEvents& events, const ConversionProgress& progress) { events.emit(progress); }

std::string last_progress_json(const ConverterState& state) {
  const std::optional<ConversionProgress> last = state.last_progress();
  // The text null is itself valid JSON, so the reply parses whether or not a payload was stored.
  return last ? progress_json(*last) : std::string("null");
}

ProgressSink batch_progress_sink(ConverterState& state, ProgressEvents& events) {
  return [&state, &events](ConversionProgress progress) { store_and_emit_progress(state, events, progress); };
}

ProgressSink multisize_progress_sink(ProgressEvents& events) {
  return [&events](ConversionProgress progress) { emit_multisize_progress(events, progress); };
}

}  // namespace korvane
