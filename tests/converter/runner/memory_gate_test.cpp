/*
 * Tests how jobs share a memory budget: a job reserves its estimate, waits while it does not fit,
 * and gives it back when done. An empty gate admits a job of any size, so an oversize job runs
 * alone instead of waiting forever. The later tests combine this with the pause gate, where a
 * waiting job already holds an admission that it must give up when the run is paused or cancelled.
 */
#include "converter/runner/memory_gate.h"

#include <atomic>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "converter/runner/gate_test_support.h"
#include "converter/runner/pause_gate.h"

namespace korvane {
namespace {

using test::RunFlags;
using test::StatusRecorder;

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Reserves without waiting: a give-up check that stops the second look.
bool reserve_or_refuse(MemoryGate& gate, std::uint64_t estimate) {
  int looks = 0;
  // The first look compares 0 > 0 and says go on, the second 1 > 0 and says stop, so an estimate
  // that does not fit ends in a refusal instead of blocking the test.
  return reserve_memory(gate, estimate, [&] { return looks++ > 0; });
}

TEST(MemoryGate, Budgets) {
  // 3 GiB for a run and 1.5 GiB for previews.
  EXPECT_EQ(kRunMemoryBudget, 3221225472ull);
  EXPECT_EQ(kPreviewMemoryBudget, 1610612736ull);
  MemoryGate& preview = new_preview_memory_gate();
  // Each call returns the same gate. Nothing is reserved on it here, as that would outlast this
  // test.
  EXPECT_EQ(&preview, &new_preview_memory_gate());
  EXPECT_EQ(preview.budget(), kPreviewMemoryBudget);
}

struct AdmissionCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::uint64_t held;  // reserved before
  std::uint64_t estimate;
  bool admitted;
  std::uint64_t reserved_after;
};

class MemoryGateAdmission : public ::testing::TestWithParam<AdmissionCase> {};

TEST_P(MemoryGateAdmission, FollowsTheBudgetAndAlwaysAdmitsOneJob) {
  const AdmissionCase& c = GetParam();
  MemoryGate gate(3 * kGiB);
  if (c.held != 0) {
    // The gate is still empty, so even the 5 GiB case is admitted without waiting.
    ASSERT_TRUE(reserve_memory(gate, c.held));
  }
  EXPECT_EQ(reserve_or_refuse(gate, c.estimate), c.admitted);
  EXPECT_EQ(gate.reserved(), c.reserved_after);
}

// The budget is 3 GiB. In the last case a wrapping sum of 1 GiB and the largest value would come
// to one byte less than 1 GiB and seem to fit; a saturated sum stays above the budget.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryGateAdmission,
    ::testing::Values(AdmissionCase{"AloneAboveTheBudget", 0, 5 * kGiB, true, 5 * kGiB},
                      AdmissionCase{"AloneLargestEstimate", 0, kMax, true, kMax},
                      AdmissionCase{"ExactlyFillsTheBudget", 2 * kGiB, kGiB, true, 3 * kGiB},
                      AdmissionCase{"OneByteTooMany", 2 * kGiB, kGiB + 1, false, 2 * kGiB},
                      AdmissionCase{"OversizeJobRunsAlone", 5 * kGiB, 1, false, 5 * kGiB},
                      AdmissionCase{"SumSaturatesInsteadOfWrapping", kGiB, kMax, false, kGiB}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryGate, ReleasingMoreThanReservedLeavesZero) {
  MemoryGate gate(3 * kGiB);
  ASSERT_TRUE(reserve_memory(gate, kGiB));
  // 1 GiB minus 2 GiB would wrap to a huge unsigned number and keep later jobs out.
  release_memory_reservation(gate, 2 * kGiB);
  EXPECT_EQ(gate.reserved(), 0u);
}

TEST(MemoryGate, AWaitingJobRunsWhenTheOversizeJobReleases) {
  MemoryGate gate(3 * kGiB);
  ASSERT_TRUE(reserve_memory(gate, 5 * kGiB));
  std::atomic<int> looks{0};
  // The async policy matters: a deferred task would not start before get(), and the loop below
  // would spin forever.
  auto second = std::async(std::launch::async, [&] {
    return reserve_memory(gate, kGiB, [&] {
      looks.fetch_add(1);
      return false;
    });
  });
  while (looks.load() < 2) std::this_thread::yield();  // it has waited at least once
  EXPECT_EQ(gate.reserved(), 5 * kGiB);
  release_memory_reservation(gate, 5 * kGiB);
  EXPECT_TRUE(second.get());
  EXPECT_EQ(gate.reserved(), kGiB);
}

TEST(MemoryGate, ConcurrentJobsNeverExceedTheBudget) {
  const std::uint64_t budget = 1000;
  MemoryGate gate(budget);
  std::atomic<std::uint64_t> in_flight{0};
  std::atomic<std::uint64_t> worst{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 300; ++round) {
        // Estimates lie between 50 and 449, so none exceeds the budget of 1000 and the rule for
        // oversize jobs cannot blur the result.
        const std::uint64_t estimate = 50 + static_cast<std::uint64_t>((t * 37 + round * 101) % 400);
        ASSERT_TRUE(reserve_memory(gate, estimate));
        // fetch_add returns the value before the addition, hence the second plus.
        const std::uint64_t now = in_flight.fetch_add(estimate) + estimate;
        std::uint64_t seen = worst.load();
        // A failed exchange reloads seen, so the loop ends once this peak is stored or another
        // thread has stored one at least as high.
        while (now > seen && !worst.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::yield();
        // Lowered before the release. The other way round, a newly admitted job could add its
        // estimate while this one was still counted, and the peak would look too high.
        in_flight.fetch_sub(estimate);
        release_memory_reservation(gate, estimate);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_LE(worst.load(), budget);
  EXPECT_EQ(gate.reserved(), 0u);
}

TEST(MemoryReservation, GivesBackOnceWhenItGoesAway) {
  MemoryGate gate(100);
  ASSERT_TRUE(reserve_memory(gate, 30));
  ASSERT_TRUE(reserve_memory(gate, 20));
  {
    // The guard takes over a reservation that was already made and adds nothing itself, so the
    // total below is still 50.
    MemoryReservation first(gate, 30);
    MemoryReservation moved = std::move(first);
    EXPECT_EQ(gate.reserved(), 50u);
  }
  // If the moved-from guard released too, 60 would go back and 0 would remain instead of 20.
  EXPECT_EQ(gate.reserved(), 20u);
  MemoryReservation second(gate, 20);
  second.release();
  second.release();
  EXPECT_EQ(gate.reserved(), 0u);
}

// A job that holds a pause-gate admission and waits for memory that a long job holds.
struct WaitingJob {
  // Declared before the pause gate, whose initializer uses both the flags and the status recorder.
  RunFlags flags;
  StatusRecorder status;
  PauseGate pause{flags.pause_check(), flags.cancel_check(), status.fn()};
  MemoryGate memory{3 * kGiB};
  // Declared last and so destroyed first: the future of an async task waits for the task in its
  // destructor, while the gates and flags it uses still exist.
  std::future<JobReservation> outcome;

  void start() {
    // Fills the whole budget, so the 1 GiB asked for below has to wait.
    ASSERT_TRUE(reserve_memory(memory, 3 * kGiB));  // the long job's memory
    ASSERT_TRUE(enter_pause_gate(pause));
    outcome = std::async(std::launch::async,
                         [this] { return reserve_memory_for_job(memory, pause, kGiB, flags.cancel_check()); });
  }
};

TEST(ReserveMemoryForJob, TellsHowManyReservationsAreHeldWithItsOwn) {
  RunFlags flags;
  StatusRecorder status;
  PauseGate pause{flags.pause_check(), flags.cancel_check(), status.fn()};
  MemoryGate memory{3 * kGiB};
  ASSERT_TRUE(reserve_memory(memory, kGiB));
  ASSERT_TRUE(enter_pause_gate(pause));
  std::uint64_t holders = 0;
  EXPECT_EQ(reserve_memory_for_job(memory, pause, kGiB, flags.cancel_check(), &holders), JobReservation::Admitted);
  EXPECT_EQ(holders, 2u);
  EXPECT_EQ(memory.holders(), 2u);
  release_memory_reservation(memory, kGiB);
  EXPECT_EQ(reserve_memory_for_job(memory, pause, kGiB, flags.cancel_check(), &holders), JobReservation::Admitted);
  // Three reservations have been made but one was released, so the count tells the current
  // holders, not the total so far.
  EXPECT_EQ(holders, 2u);
  // Each release gives back one reservation, never going below none.
  for (int i = 0; i < 3; ++i) release_memory_reservation(memory, kGiB);
  EXPECT_EQ(memory.holders(), 0u);
  EXPECT_EQ(memory.reserved(), 0u);
  leave_pause_gate(pause);
}

TEST(ReserveMemoryForJob, CancelEndsTheWaitWithoutAnAdmission) {
  WaitingJob job;
  job.start();
  // The look made by enter_pause_gate is already counted, so a further one comes from the waiting
  // thread.
  ASSERT_TRUE(job.flags.wait_for_looks(1));
  job.flags.cancelled = true;
  EXPECT_EQ(job.outcome.get(), JobReservation::Cancelled);
  // A cancelled wait has already given its admission back, so the caller must not leave the pause
  // gate again.
  EXPECT_EQ(job.pause.active_jobs(), 0u);
  EXPECT_EQ(job.memory.reserved(), 3 * kGiB);
}

TEST(ReserveMemoryForJob, APauseMakesTheWaitingJobInactiveUntilResumed) {
  WaitingJob job;
  job.start();
  ASSERT_TRUE(job.flags.wait_for_looks(1));
  job.flags.paused = true;
  // It steps out of the pause gate, so the run counts as paused with nothing active.
  ASSERT_TRUE(job.status.wait_for_count(1));
  EXPECT_EQ(job.pause.active_jobs(), 0u);
  job.flags.paused = false;
  release_memory_reservation(job.memory, 3 * kGiB);
  EXPECT_EQ(job.outcome.get(), JobReservation::Admitted);
  // After the resume the job took a new admission, so on success the caller holds both the
  // admission and the memory.
  EXPECT_EQ(job.pause.active_jobs(), 1u);
  EXPECT_EQ(job.memory.reserved(), kGiB);
  EXPECT_EQ(job.status.reports(), (std::vector<bool>{true, false}));
}

TEST(ReserveMemoryForJob, CancelWhilePausedInsideTheWait) {
  WaitingJob job;
  job.start();
  job.flags.paused = true;
  ASSERT_TRUE(job.status.wait_for_count(1));
  // The pause flag stays set, so the cancel has to end the wait inside the pause itself.
  job.flags.cancelled = true;
  EXPECT_EQ(job.outcome.get(), JobReservation::Cancelled);
  EXPECT_EQ(job.pause.active_jobs(), 0u);
}

}  // namespace
}  // namespace korvane
