#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "converter/runner/conversion_progress.h"
#include "platform/event_emitter.h"

namespace korvane {

class ConverterState;

inline constexpr const char* kConversionProgressEvent = "conversion-progress";

// Where a run's progress payloads go; one per run, called from several workers at once.
using ProgressSink = std::function<void(ConversionProgress)>;

// Builds the payloads of one run and keeps its completed count. Batches pass their running
// bytes-saved total; multi-size runs report 0 saved bytes.
class ProgressReporter {
 public:
  ProgressReporter(ProgressSink sink, std::uint64_t total, const std::atomic<std::uint64_t>* bytes_saved = nullptr)
      : sink_(std::move(sink)), total_(total), bytes_saved_(bytes_saved) {}
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  // One outcome was recorded: the completed count goes up by one and the new value is
  // reported with the file (or size name) and the status.
  void record_outcome(std::string_view current_file, std::string_view status);
  // The pause gate's report: "paused" or "Processing", no file, the count unchanged.
  void report_pause_status(bool paused);
  // Builds one payload and hands it to the sink.
  void report(std::string_view current_file, std::uint64_t completed, std::string_view status) const;

  std::uint64_t completed() const { return completed_.load(); }
  std::uint64_t total() const { return total_; }

 private:
  ProgressSink sink_;
  std::uint64_t total_;
  const std::atomic<std::uint64_t>* bytes_saved_;
  std::atomic<std::uint64_t> completed_{0};
};

// completed / total * 100 in floating point; 0 when total is 0.
double progress_percent(std::uint64_t completed, std::uint64_t total);

// Emits "conversion-progress" with the payload as compact JSON.
platform::Outcome emit_progress_event(platform::EventEmitter& emitter, const ConversionProgress& progress);

// The event side of one run's sink. A failed emit is logged once and silences the rest of
// that run; nothing is reported to the user and the run goes on.
class ProgressEvents {
 public:
  explicit ProgressEvents(platform::EventEmitter& emitter) : emitter_(emitter) {}
  ProgressEvents(const ProgressEvents&) = delete;
  ProgressEvents& operator=(const ProgressEvents&) = delete;

  void emit(const ConversionProgress& progress);
  bool silenced() const { return silenced_.load(); }

 private:
  platform::EventEmitter& emitter_;
  std::atomic<bool> silenced_{false};
};

// The batch sink: stores every payload as the state's last progress (also once silenced),
// then emits it.
void store_and_emit_progress(ConverterState& state, ProgressEvents& events, const ConversionProgress& progress);
// The multi-size sink: emits only; the last progress is left alone.
void emit_multisize_progress(ProgressEvents& events, const ConversionProgress& progress);

// The last batch payload as compact JSON, or null when there is none (the reply of the
// progress query of a page that reloaded).
std::string last_progress_json(const ConverterState& state);

// Sinks bound to run-owned data, which must outlive the run.
ProgressSink batch_progress_sink(ConverterState& state, ProgressEvents& events);
ProgressSink multisize_progress_sink(ProgressEvents& events);

}  // namespace korvane
