/*
 * Checks how run progress is counted, written as JSON and delivered. A reporter turns each outcome
 * into a payload and hands it to a sink: the batch sink stores the payload in the state and emits
 * it as an event, while the multi-size sink only emits. The event object remembers a failed emit
 * and stays quiet from then on. Reporters keep a pointer to the saved-bytes counter, and the test
 * sinks point to their log, so both must outlive the reporter.
 */
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "converter/runner/conversion_progress.h"
#include "converter/runner/event_recorder.h"
#include "converter/runner/progress_reporter.h"
#include "converter/state/converter_state.h"
#include "platform/log.h"

namespace korvane {
namespace {

using test::EventRecorder;

// A whole number keeps its ".0", a total of 0 gives 0.0 rather than a division by zero, and
// infinity becomes null because JSON has no number for it.
TEST(ProgressJson, PercentInTheShortestFormThatReadsBack) {
  const std::vector<std::pair<double, std::string>> cases = {
      {progress_percent(1, 4), "25.0"},
      {progress_percent(4, 4), "100.0"},
      {progress_percent(0, 0), "0.0"},
      {progress_percent(1, 3), "33.33333333333333"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [value, text] : cases) {
    ConversionProgress p{"", 0, 0, value, "Processing", 0};
    // The comma after the number makes the match exact at its end: "25.0," would not be found in
    // 25.01.
    EXPECT_NE(progress_json(p).find("\"percent\":" + text + ","), std::string::npos) << text;
  }
}

TEST(ProgressJson, CompactKeysInDeclarationOrder) {
  ConversionProgress p{"/in/a \"b\"\t\x01\u00e9.jpg", 1, 4, 25.0, "Processing", 1234};
  EXPECT_EQ(progress_json(p),
            "{\"currentFile\":\"/in/a \\\"b\\\"\\t\\u0001\u00e9.jpg\",\"currentIndex\":1,\"totalFiles\":4,"
            "\"percent\":25.0,\"status\":\"Processing\",\"bytesSaved\":1234}");
}

// Collects the payloads a reporter hands to its sink.
struct SinkLog {
  std::mutex mutex;
  std::vector<ConversionProgress> payloads;
  ProgressSink sink() {
    return [this](ConversionProgress p) {
      // A sink may be called from several threads, so the append is guarded. The tests read
      // payloads directly because their reports have finished by then.
      std::lock_guard lock(mutex);
      payloads.push_back(std::move(p));
    };
  }
};

TEST(ProgressReporter, EachRecordedOutcomeRaisesTheCountAndReportsThePercent) {
  SinkLog log;
  std::atomic<std::uint64_t> saved{0};
  ProgressReporter reporter(log.sink(), 4, &saved);
  const std::vector<std::string> expected_json = {"25.0", "50.0", "75.0", "100.0"};
  for (int i = 0; i < 4; ++i) {
    // Raised before the outcome is recorded, because the payload reads the counter at that moment:
    // the payload at index 2 must carry 300.
    saved += 100;
    reporter.record_outcome("/in/" + std::to_string(i) + ".jpg", i == 2 ? kProgressStatusSkipped : kProgressStatusProcessing);
  }
  ASSERT_EQ(log.payloads.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(log.payloads[i].currentIndex, i + 1);
    EXPECT_EQ(log.payloads[i].totalFiles, 4u);
    EXPECT_EQ(log.payloads[i].bytesSaved, (i + 1) * 100);
    EXPECT_NE(progress_json(log.payloads[i]).find("\"percent\":" + expected_json[i] + ","), std::string::npos);
  }
  EXPECT_EQ(log.payloads[2].status, "Skipped (exists)");
}

TEST(ProgressReporter, PauseStatusCarriesNoFileAndTheUnchangedCount) {
  SinkLog log;
  std::atomic<std::uint64_t> saved{7};
  ProgressReporter reporter(log.sink(), 3, &saved);
  reporter.record_outcome("/in/a.jpg", kProgressStatusProcessing);
  reporter.report_pause_status(true);
  reporter.report_pause_status(false);
  ASSERT_EQ(log.payloads.size(), 3u);
  // The percent is compared exactly, so it is computed in the order 1 / 3 * 100; another order
  // could round to a different last digit.
  EXPECT_EQ(log.payloads[1], (ConversionProgress{"", 1, 3, 1.0 / 3.0 * 100.0, "paused", 7}));
  EXPECT_EQ(log.payloads[2], (ConversionProgress{"", 1, 3, 1.0 / 3.0 * 100.0, "Processing", 7}));
  EXPECT_EQ(reporter.completed(), 1u);
}

TEST(ProgressReporter, MultiSizeRunsReportNoSavedBytesAndZeroTotalGivesZeroPercent) {
  SinkLog log;
  // Without a counter the reporter has no saved bytes to read and reports 0.
  ProgressReporter reporter(log.sink(), 0);
  reporter.report("large", 0, kProgressStatusProcessing);
  ASSERT_EQ(log.payloads.size(), 1u);
  EXPECT_EQ(log.payloads[0].bytesSaved, 0u);
  EXPECT_EQ(log.payloads[0].percent, 0.0);
}

// Captures the log of the commands target at debug level for one test.
class CapturedLog {
 public:
  // The log sinks are shared by the whole process, so this replaces them for every logger user
  // until the destructor runs.
  CapturedLog() {
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
    log::set_sinks({sink_}, spdlog::level::debug);
  }
  // Puts a stderr sink at warn level in place, so that later logging does not write into a stream
  // that is about to be destroyed.
  ~CapturedLog() { log::set_sinks({std::make_shared<spdlog::sinks::stderr_sink_mt>()}, spdlog::level::warn); }
  std::string text() {
    sink_->flush();
    return stream_.str();
  }

 private:
  // Declared before the sink, which keeps a reference to it, so the stream is destroyed after the
  // sink member.
  std::ostringstream stream_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

TEST(BatchProgressSink, StoresEveryPayloadAndEmitsItAsAnEvent) {
  ConverterState state;
  EventRecorder emitter;
  ProgressEvents events(emitter);
  std::atomic<std::uint64_t> saved{0};
  ProgressReporter reporter(batch_progress_sink(state, events), 2, &saved);
  reporter.record_outcome("/in/a.jpg", kProgressStatusProcessing);
  ASSERT_TRUE(state.last_progress().has_value());
  EXPECT_EQ(state.last_progress()->currentFile, "/in/a.jpg");
  const auto emitted = emitter.events();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].first, "conversion-progress");
  // The event must carry the same JSON text as the stored payload, so a page that asks later sees
  // what listeners were sent.
  EXPECT_EQ(emitted[0].second, progress_json(*state.last_progress()));
}

TEST(BatchProgressSink, AFailedEmitIsLoggedOnceAndSilencesTheRestOfTheRun) {
  CapturedLog captured;
  ConverterState state;
  // Attempts count from 0: the first emit succeeds, the second fails, and reports three and four
  // try none. That leaves 2 attempts and 1 event for 4 reports.
  EventRecorder emitter(/*fail_from_attempt=*/1);
  ProgressEvents events(emitter);
  std::atomic<std::uint64_t> saved{0};
  ProgressReporter reporter(batch_progress_sink(state, events), 4, &saved);
  for (int i = 0; i < 4; ++i) reporter.record_outcome("/in/" + std::to_string(i) + ".jpg", kProgressStatusProcessing);
  EXPECT_EQ(emitter.attempts(), 2) << "no emit is tried after the first failure";
  EXPECT_EQ(emitter.events().size(), 1u);
  EXPECT_TRUE(events.silenced());
  EXPECT_EQ(state.last_progress()->currentIndex, 4u) << "the last progress keeps being stored";
  const std::string text = captured.text();
  const std::string line = "conversion-progress emit failed (silencing further emits): the window is gone";
  EXPECT_NE(text.find(line), std::string::npos) << text;
  // The first and the last match are at the same place, so the line was logged exactly once.
  EXPECT_EQ(text.find(line), text.rfind(line));
  EXPECT_NE(text.find("[debug] [korvane_lib::converter::commands]"), std::string::npos) << text;
}

TEST(LastProgressJson, NullUntilABatchReportsThenItsLastPayload) {
  ConverterState state;
  EXPECT_EQ(last_progress_json(state), "null");
  state.store_last_progress(ConversionProgress{"/in/a.jpg", 3, 3, 100.0, "Processing", 9});
  EXPECT_EQ(last_progress_json(state),
            "{\"currentFile\":\"/in/a.jpg\",\"currentIndex\":3,\"totalFiles\":3,\"percent\":100.0,"
            "\"status\":\"Processing\",\"bytesSaved\":9}");
}

TEST(MultiSizeProgressSink, EmitsWithoutTouchingTheLastProgress) {
  ConverterState state;
  state.store_last_progress(ConversionProgress{"/batch/x.jpg", 1, 1, 100.0, "Processing", 5});
  // The very first emit fails, so the second outcome makes no attempt and the count stays at 1.
  EventRecorder emitter(/*fail_from_attempt=*/0);
  ProgressEvents events(emitter);
  ProgressReporter reporter(multisize_progress_sink(events), 2);
  reporter.record_outcome("small", kProgressStatusProcessing);
  reporter.record_outcome("large", kProgressStatusProcessing);
  EXPECT_EQ(emitter.attempts(), 1);
  // The batch's payload must survive, or a page asking for the last batch progress would get a
  // multi-size one.
  EXPECT_EQ(state.last_progress()->currentFile, "/batch/x.jpg");
}

}  // namespace
}  // namespace korvane
