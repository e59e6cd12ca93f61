/*
 * Checks the commands that read or steer the converter's shared state: session totals, the last
 * batch progress, pause, resume and cancel. Each test calls them directly on its own
 * ConverterState, without files or threads. Holding a ConversionSlot stands for a running
 * conversion and setting activePreviews for a running preview. Taking a slot clears the stored
 * progress, and releasing it clears the cancel flag.
 */
#include "converter/commands/converter_state_commands.h"

#include <gtest/gtest.h>

#include "converter/commands/command_test_support.h"
#include "converter/state/converter_state.h"

namespace korvane {
namespace {

TEST(ConverterStateCommands, AtStartNothingIsCountedOrReported) {
  ConverterState state;
  EXPECT_EQ(get_session_stats(state), CommandReply::value("[0,0]"));
  EXPECT_EQ(get_conversion_progress(state), CommandReply::value("null"));
  // The largest 64-bit value must come out digit for digit; passing through a double would turn it
  // into 18446744073709551616.
  state.sessionBytesSaved = 18446744073709551615ull;
  state.sessionFilesConverted = 3;
  EXPECT_EQ(get_session_stats(state), CommandReply::value("[18446744073709551615,3]"));
}

TEST(ConverterStateCommands, PauseResumeAndCancelWhileIdle) {
  ConverterState state;
  // Pausing an idle converter succeeds but sets no flag.
  EXPECT_EQ(pause_conversion(state), CommandReply::null());
  EXPECT_FALSE(state.paused.load());
  EXPECT_EQ(resume_conversion(state), CommandReply::null());
  EXPECT_FALSE(state.paused.load());
  EXPECT_EQ(cancel_preview(state), CommandReply::null());
  EXPECT_EQ(state.previewGeneration.load(), 1u);
  // Twice the same refusal; each call still stops previews.
  EXPECT_EQ(cancel_conversion(state), CommandReply::error("No conversion in progress"));
  EXPECT_EQ(cancel_conversion(state), CommandReply::error("No conversion in progress"));
  // One step from cancel_preview and one from each refused cancel make 3.
  EXPECT_EQ(state.previewGeneration.load(), 3u);
  EXPECT_FALSE(state.cancelRequested.load());
}

TEST(ConverterStateCommands, CancelWithOnlyAPreviewRunning) {
  ConverterState state;
  state.activePreviews = 1;
  // Stopping a preview is enough for success. The cancel flag stays clear, as no conversion is
  // running.
  EXPECT_EQ(cancel_conversion(state), CommandReply::null());
  EXPECT_EQ(state.previewGeneration.load(), 1u);
  EXPECT_FALSE(state.cancelRequested.load());
}

TEST(ConverterStateCommands, ActOnTheRunningConversion) {
  ConverterState state;
  std::optional<ConversionSlot> running = ConversionSlot::take(state);
  EXPECT_EQ(pause_conversion(state), CommandReply::null());
  EXPECT_TRUE(state.paused.load());
  EXPECT_EQ(resume_conversion(state), CommandReply::null());
  EXPECT_FALSE(state.paused.load());
  EXPECT_EQ(cancel_conversion(state), CommandReply::null());
  EXPECT_TRUE(state.cancelRequested.load());
  running.reset();
  EXPECT_FALSE(state.cancelRequested.load());
}

TEST(ConverterStateCommands, TheLastBatchProgressStaysUntilTheNextClaim) {
  ConverterState state;
  ConversionProgress last;
  last.currentFile = "/photos/a \"b\".jpg";
  last.currentIndex = 2;
  last.totalFiles = 2;
  last.percent = 100.0;
  last.status = "Processing";
  last.bytesSaved = 1234;
  state.store_last_progress(last);
  const CommandReply expected = CommandReply::value(
      R"({"currentFile":"/photos/a \"b\".jpg","currentIndex":2,"totalFiles":2,"percent":100.0,"status":"Processing","bytesSaved":1234})");
  EXPECT_EQ(get_conversion_progress(state), expected);
  // Asked twice, because reading the progress must not use it up.
  EXPECT_EQ(get_conversion_progress(state), expected);
  // The slot is a temporary that is released at the end of this statement, so the progress stays
  // cleared after the claim has ended.
  ASSERT_TRUE(ConversionSlot::take(state));
  EXPECT_EQ(get_conversion_progress(state), CommandReply::value("null"));
}

}  // namespace
}  // namespace korvane
