/*
 * Checks the rules by which one conversion at a time claims a shared state and by which pause,
 * cancel and progress requests act on it. A claim resets the request flags and the stored
 * progress, requests then change the flags, and a release clears them again. A claim comes first
 * in most paths, because pause and cancel requests leave their flags alone while nothing converts.
 */
#include "converter/state/converter_state.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

struct Flags {
  bool converting, cancel, paused;
  bool operator==(const Flags&) const = default;
};
// Three separate loads, not one atomic snapshot; that is enough here because each test changes its
// state from a single thread.
Flags flags_of(const ConverterState& s) { return {s.converting.load(), s.cancelRequested.load(), s.paused.load()}; }

TEST(ConverterState, StartsIdleAndEmpty) {
  ConverterState state;
  EXPECT_EQ(flags_of(state), (Flags{false, false, false}));
  EXPECT_FALSE(state.last_progress().has_value());
  EXPECT_EQ(state.last_loaded_image(), nullptr);
  EXPECT_EQ(state.sessionBytesSaved.load() + state.sessionFilesConverted.load(), 0u);
}

TEST(ConverterState, TheSecondClaimIsRefusedAndLeavesTheRunningFlags) {
  ConverterState state;
  ASSERT_TRUE(try_begin_conversion(state));
  request_pause(state);
  ASSERT_TRUE(request_cancel(state));
  state.store_last_progress(ConversionProgress{"/a.jpg", 1, 2, 50.0, "Processing", 0});
  // A successful claim resets cancel and pause, so a refused one has to stop before that step, or
  // it would wipe out the running batch's cancel.
  EXPECT_FALSE(try_begin_conversion(state));
  EXPECT_EQ(flags_of(state), (Flags{true, true, true}));
  EXPECT_TRUE(state.last_progress().has_value());
}

TEST(ConverterState, AClaimForgetsEarlierRequestsAndTheLastProgress) {
  ConverterState state;
  // Written directly, since the request functions would not set these flags on an idle state.
  state.cancelRequested = true;  // left over from a request that raced with a release
  state.paused = true;
  state.store_last_progress(ConversionProgress{"/a.jpg", 1, 1, 100.0, "Processing", 0});
  ASSERT_TRUE(try_begin_conversion(state));
  EXPECT_EQ(flags_of(state), (Flags{true, false, false}));
  EXPECT_FALSE(state.last_progress().has_value());
}

TEST(ConverterState, ReleaseClearsTheFlagsButKeepsTheLastProgress) {
  ConverterState state;
  {
    // The slot gives the claim back when it leaves this block, which is why the checks on the
    // released state stand after the brace.
    auto slot = ConversionSlot::take(state);
    ASSERT_TRUE(slot.has_value());
    EXPECT_FALSE(ConversionSlot::take(state).has_value());
    request_pause(state);
    request_cancel(state);
    state.store_last_progress(ConversionProgress{"/a.jpg", 1, 1, 100.0, "Processing", 0});
  }
  EXPECT_EQ(flags_of(state), (Flags{false, false, false}));
  EXPECT_TRUE(state.last_progress().has_value());
  EXPECT_TRUE(try_begin_conversion(state));
}

TEST(ConverterState, PauseAndResume) {
  ConverterState state;
  request_pause(state);
  EXPECT_FALSE(is_paused(state)) << "nothing converts, nothing to pause";
  ASSERT_TRUE(try_begin_conversion(state));
  request_pause(state);
  EXPECT_TRUE(is_paused(state));
  request_resume(state);
  EXPECT_FALSE(is_paused(state));
  request_resume(state);
  EXPECT_FALSE(is_paused(state));
}

TEST(ConverterState, CancelStopsPreviewsAndTheRunningConversion) {
  ConverterState state;
  // Nothing running: refused, but the preview generation still moves.
  EXPECT_FALSE(request_cancel(state));
  EXPECT_FALSE(request_cancel(state));
  // Both refused calls count: 0, 1, 2. Below, the accepted preview cancel makes it 3 and the
  // conversion cancel 4.
  EXPECT_EQ(state.previewGeneration.load(), 2u);
  EXPECT_FALSE(is_cancel_requested(state));

  // Only a preview running: accepted, the conversion flag untouched.
  state.activePreviews = 1;
  EXPECT_TRUE(request_cancel(state));
  EXPECT_FALSE(is_cancel_requested(state));
  state.activePreviews = 0;

  ASSERT_TRUE(try_begin_conversion(state));
  EXPECT_TRUE(request_cancel(state));
  EXPECT_TRUE(is_cancel_requested(state));
  EXPECT_EQ(state.previewGeneration.load(), 4u);

  request_preview_cancel(state);
  EXPECT_EQ(state.previewGeneration.load(), 5u);
}

}  // namespace
}  // namespace korvane
