/*
 * Checks the gate that jobs pass before they start work, which counts active jobs, holds new ones
 * during a pause and turns them away on cancel. Each test drives the gate through shared flags and
 * records its status reports, where true means paused and false means running again. Every
 * successful enter needs a matching leave, since a pause is reported only when the active count
 * has reached 0.
 */
#include "converter/runner/pause_gate.h"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "converter/runner/gate_test_support.h"

namespace korvane {
namespace {

using test::RunFlags;
using test::StatusRecorder;

TEST(PauseGate, AdmitsAndCountsWhileRunning) {
  RunFlags flags;
  StatusRecorder status;
  PauseGate gate(flags.pause_check(), flags.cancel_check(), status.fn());
  EXPECT_TRUE(enter_pause_gate(gate));
  EXPECT_TRUE(enter_pause_gate(gate));
  EXPECT_EQ(gate.active_jobs(), 2u);
  leave_pause_gate(gate);
  leave_pause_gate(gate);
  leave_pause_gate(gate);  // one too many stays at 0
  EXPECT_EQ(gate.active_jobs(), 0u);
  EXPECT_TRUE(status.reports().empty());
}

// Both flags are set to show that cancel wins: the call returns at once instead of waiting, and no
// pause is reported.
TEST(PauseGate, CancelledBeforeEnteringIsNotAdmittedAndNotCounted) {
  RunFlags flags;
  flags.cancelled = true;
  flags.paused = true;
  StatusRecorder status;
  PauseGate gate(flags.pause_check(), flags.cancel_check(), status.fn());
  EXPECT_FALSE(enter_pause_gate(gate));
  EXPECT_EQ(gate.active_jobs(), 0u);
  EXPECT_TRUE(status.reports().empty());
}

TEST(PauseGate, PausedIsReportedOnceAfterTheLastActiveJobLeaves) {
  RunFlags flags;
  StatusRecorder status;
  PauseGate gate(flags.pause_check(), flags.cancel_check(), status.fn());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(enter_pause_gate(gate));

  flags.paused = true;
  std::vector<std::future<bool>> waiters;
  for (int i = 0; i < 2; ++i) waiters.push_back(std::async(std::launch::async, [&] { return enter_pause_gate(gate); }));

  // The waiting jobs look at the flag again and again, but three jobs are still active.
  ASSERT_TRUE(flags.wait_for_looks(6));
  leave_pause_gate(gate);
  leave_pause_gate(gate);
  // Two of three jobs have left, so one is still active and the pause may not be reported yet.
  ASSERT_TRUE(flags.wait_for_looks(6));
  EXPECT_TRUE(status.reports().empty());

  leave_pause_gate(gate);
  ASSERT_TRUE(status.wait_for_count(1));
  // Both waiters keep looking; still only one report.
  ASSERT_TRUE(flags.wait_for_looks(6));
  EXPECT_EQ(status.reports(), std::vector<bool>{true});

  flags.paused = false;
  // Getting both results first means that no waiter is still running when the reports are
  // compared.
  for (auto& waiter : waiters) EXPECT_TRUE(waiter.get());
  // The first job admitted after the pause reports the running status, once.
  EXPECT_EQ(status.reports(), (std::vector<bool>{true, false}));
  EXPECT_EQ(gate.active_jobs(), 2u);

  // A later pause is reported again.
  leave_pause_gate(gate);
  // The two admitted waiters count as active, so both must leave before the next pause can be
  // reported.
  leave_pause_gate(gate);
  flags.paused = true;
  auto late = std::async(std::launch::async, [&] { return enter_pause_gate(gate); });
  ASSERT_TRUE(status.wait_for_count(3));
  flags.paused = false;
  EXPECT_TRUE(late.get());
  EXPECT_EQ(status.reports(), (std::vector<bool>{true, false, true, false}));
}

TEST(PauseGate, CancelEndsTheWaitOfEveryPausedJob) {
  RunFlags flags;
  StatusRecorder status;
  PauseGate gate(flags.pause_check(), flags.cancel_check(), status.fn());
  flags.paused = true;
  std::vector<std::future<bool>> waiters;
  for (int i = 0; i < 4; ++i) waiters.push_back(std::async(std::launch::async, [&] { return enter_pause_gate(gate); }));
  ASSERT_TRUE(status.wait_for_count(1));
  flags.cancelled = true;
  // Nobody was admitted after the pause, so the single paused report is not followed by a running
  // one.
  for (auto& waiter : waiters) EXPECT_FALSE(waiter.get());
  EXPECT_EQ(gate.active_jobs(), 0u);
  EXPECT_EQ(status.reports(), std::vector<bool>{true});
}

}  // namespace
}  // namespace korvane
